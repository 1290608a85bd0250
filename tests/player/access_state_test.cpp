// The player's state in words for the page's document: each row's state, and the whole as JSON.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "player/access_state.h"
#include "player/player.h"

namespace {

// Fills a Player's fields by hand and compares the texts made from them: one row's state in words,
// then the whole player as JSON that carries those words. The cases set row 0 and move
// `current_track`, so current 1 makes row 0 a row that isn't playing. A row reads "playing" or
// "paused" only when it is current and the channel isn't 0; otherwise its own track state picks
// the words.
TEST(AccessState, RowsInWords) {
    auto owner = std::make_unique<Player>();
    Player* p = owner.get();
    player_init(p);
    struct Case {
        int32_t state, percent;
        int current;       // the playing row
        uint32_t channel;  // 0: nothing plays
        int32_t paused;
        const char* words;
    } cases[] = {
        {TRACK_READY, 0, 0, 7, 0, "playing"},
        {TRACK_READY, 0, 0, 7, 1, "paused"},
        {TRACK_READY, 0, 0, 0, 0, "ready"},  // current but not started
        {TRACK_READY, 0, 1, 7, 0, "ready"},
        {TRACK_LOADING, 40, 1, 7, 0, "loading 40 %"},
        {TRACK_QUEUED, 0, 1, 7, 0, "loading 0 %"},
        {TRACK_MISSING, 0, 1, 7, 0, "waiting for its disk"},
        {TRACK_UNCHECKED, 0, 1, 7, 0, "waiting for its disk"},
    };
    // One player serves all cases, so each pass sets all five fields; one left out would keep the
    // previous case's value.
    for (const Case& c : cases) {
        p->catalogue.rows[0].state = c.state;
        p->catalogue.rows[0].load_percent = c.percent;
        p->current_track = c.current;
        p->current_channel = c.channel;
        p->paused = c.paused;
        char words[48];
        access_row_state(p, 0, words, sizeof words);
        EXPECT_STREQ(c.words, words);
    }
}

TEST(AccessState, TheWholeAsJsonChangesOnlyWithTheState) {
    auto owner = std::make_unique<Player>();
    Player* p = owner.get();
    player_init(p);
    p->catalogue.count = 2;
    // A quote and a closing backslash: both need escaping, or the title's string would end in the
    // wrong place.
    std::snprintf(p->catalogue.rows[0].title, sizeof p->catalogue.rows[0].title, "Tide \"Hours\"\\");
    std::snprintf(p->catalogue.rows[1].title, sizeof p->catalogue.rows[1].title, "Static Bloom");
    p->catalogue.rows[0].state = TRACK_READY;
    p->catalogue.rows[1].state = TRACK_LOADING;
    p->catalogue.rows[1].load_percent = 5;
    p->current_track = 0;
    p->current_channel = 3;
    p->listening.volume = 80;
    const std::string json = access_state_json(p, 1);
    EXPECT_EQ("{\"current\":0,\"paused\":0,\"volume\":80,\"calm\":1,\"tracks\":[{\"title\":\"Tide \\\"Hours\\\"\\\\\","
              "\"state\":\"playing\"},{\"title\":\"Static Bloom\",\"state\":\"loading 5 %\"}]}",
              json);
    EXPECT_EQ(json, access_state_json(p, 1));
    // Only row 1's words change, from "loading 5 %" to "loading 6 %".
    p->catalogue.rows[1].load_percent = 6;
    EXPECT_NE(json, access_state_json(p, 1));
    EXPECT_NE(access_state_json(p, 1), access_state_json(p, 0));
}

}  // namespace
