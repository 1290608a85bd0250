// Frame pacing: the period from the display's rate and the deadline arithmetic of the loop.
#include <gtest/gtest.h>

#include <cstdint>

#include "os/frame_pacing.h"

TEST(FramePacing, PeriodComesFromTheRefreshRateAndSixtyWhenUnknown) {
    const struct {
        int hz;
        int64_t period_us;
    } cases[] = {{0, 16667}, {-1, 16667}, {60, 16667}, {50, 20000}, {120, 8333}, {144, 6944}, {240, 4167}};
    for (const auto& c : cases) EXPECT_EQ(c.period_us, frame_period_us(c.hz)) << c.hz << " Hz";
}

TEST(FramePacing, EachFrameIsDueOnePeriodAfterTheLastOrAtOnceWhenLate) {
    constexpr int64_t P = 16667;
    constexpr int64_t D = 1000000;  // when the frame just finished was due
    const struct {
        const char* name;
        int64_t due_us, now_us;
        int64_t wait_us, next_due_us;
    } cases[] = {
        {"first frame anchors at its own end", 0, D, P, D + P},
        {"on time: the work is taken out of the wait", D, D + 4000, P - 4000, D + P},
        {"woke a little late: the schedule does not move", D + 0, D + 900, P - 900, D + P},
        {"done just before the next was due", D, D + P - 1, 1, D + P},
        {"done exactly when the next was due: starts it now", D, D + P, 0, D + P},
        {"late: the next starts at once and the schedule restarts", D, D + P + 3000, 0, D + P + 3000},
        {"very late (a stall of many periods): no catch-up", D, D + 10 * P, 0, D + 10 * P},
    };
    for (const auto& c : cases) {
        FramePacer pacer{c.due_us};
        EXPECT_EQ(c.wait_us, pacing_wait_us(&pacer, c.now_us, P)) << c.name;
        EXPECT_EQ(c.next_due_us, pacer.due_us) << c.name;
    }
}

// The loop as it runs: work of varying length, a sleep that oversleeps by up to a millisecond.
// Frames start one period apart on average, whatever the work and the sleep's error.
TEST(FramePacing, FramesStartOnePeriodApartDespiteWorkAndSleepError) {
    for (const int hz : {60, 144}) {
        const int64_t period = frame_period_us(hz);
        FramePacer pacer{};
        int64_t now = 5000000, first_start = 0, last_start = 0;
        int gaps_after_stall = 0;
        const int frames = 600;
        for (int i = 0; i < frames; ++i) {
            if (i == 0) first_start = now;
            const int64_t start = now;
            if (i > 0 && start - last_start < period - 1000) ++gaps_after_stall;  // a catch-up burst
            last_start = start;
            now += 1500 + (i * 37) % 2000;          // the frame's work
            if (i == 300) now += 5 * period;        // one stall
            now += pacing_wait_us(&pacer, now, period);
            now += (i * 53) % 1000;                 // the sleep wakes late by under 1 ms
        }
        // Over the frames after the stall the mean is the period to within the sleep's error.
        const double mean = static_cast<double>(last_start - first_start - 5 * period) / (frames - 2);
        EXPECT_NEAR(static_cast<double>(period), mean, period * 0.01) << hz << " Hz";
        EXPECT_EQ(0, gaps_after_stall) << hz << " Hz";
    }
}
