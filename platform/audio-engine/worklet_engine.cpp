// The engine inside the page's sound worklet, where the sound is made: the page's commands are
// applied in the order it sent them, each render quantum is mixed as it is asked for, and every
// REPORT_FRAMES frames the page hears how each channel stands (web_report.h). The ids are the
// page's own (page_engine.cpp hands them out at once); the engine's handles stay in here.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "lantern_audio.h"
#include "web_output.h"
#include "web_report.h"

namespace {

struct WorkletChannel {
    uint32_t id;
    uint32_t handle;  // 0: refused
    uint8_t* image;   // a stream's RIFF/WAVE image, which the engine plays in place
    bool played;      // playing at the last report: its last spectrum still goes out once
};

struct Worklet {
    uint32_t ack = 0;
    bool pictures = true;  // the page draws: spectra are worth sending
    uint32_t unreported = 0;
    std::vector<WorkletChannel> channels;
    std::vector<uint8_t> report;
    std::vector<const WorkletChannel*> pictured;  // kept, so a report allocates nothing once grown
};

Worklet g_worklet;  // the worklet's one engine, reached from its script through the calls below

uint32_t handle_of(const Worklet* w, uint32_t id) {
    for (const WorkletChannel& c : w->channels)
        if (c.id == id) return c.handle;
    return 0;
}

void free_all(Worklet* w) {
    BASS_Free();
    for (WorkletChannel& c : w->channels) std::free(c.image);
    w->channels.clear();
}

template <typename T>
void append(std::vector<uint8_t>* out, const T& record) {
    const size_t at = out->size();
    out->resize(at + sizeof record);
    std::memcpy(out->data() + at, &record, sizeof record);
}

void build_report(Worklet* w, double frame) {
    std::vector<uint8_t>& out = w->report;
    out.clear();
    WebReportHeader header{frame, w->ack, uint32_t(w->channels.size()), 0, 0};
    append(&out, header);
    std::vector<const WorkletChannel*>& pictured = w->pictured;
    pictured.clear();
    for (WorkletChannel& c : w->channels) {
        WebReportChannel record{c.id, 0, 0, 0};
        if (c.handle == 0) {
            record.flags = WEB_REFUSED;
        } else {
            const bool playing = BASS_ChannelIsActive(c.handle) == BASS_ACTIVE_PLAYING;
            record.flags = playing ? WEB_PLAYING : 0;
            record.position = BASS_ChannelGetPosition(c.handle, BASS_POS_BYTE) / 4;
            record.length = BASS_ChannelGetLength(c.handle, BASS_POS_BYTE) / 4;
            if (w->pictures && (playing || c.played)) pictured.push_back(&c);
            c.played = playing;
        }
        append(&out, record);
    }
    for (const WorkletChannel* c : pictured) {
        WebReportPicture picture{};
        picture.id = c->id;
        if (BASS_ChannelGetData(c->handle, picture.bins, BASS_DATA_FFT2048) == sizeof picture.bins) {
            append(&out, picture);
            ++header.pictures;
        }
    }
    std::memcpy(out.data(), &header, sizeof header);
}

}  // namespace

extern "C" {

// Room for an image the page sends; lantern_worklet_load takes it over.
EMSCRIPTEN_KEEPALIVE uint8_t* lantern_worklet_alloc(uint32_t bytes) {
    return static_cast<uint8_t*>(std::malloc(bytes != 0 ? bytes : 1));
}

// A module (copied by the engine, so its image goes at once) or a stream (played in place).
EMSCRIPTEN_KEEPALIVE void lantern_worklet_load(uint32_t serial, uint32_t kind, uint32_t id, double flags,
                                               uint8_t* image, uint32_t size) {
    Worklet* w = &g_worklet;
    WorkletChannel c{id, 0, nullptr, false};
    if (kind == WEB_LOAD_MODULE) {
        c.handle = BASS_MusicLoad(1, image, 0, size, uint32_t(flags), 0);
        std::free(image);
    } else {
        c.handle = BASS_StreamCreateFile(1, image, 0, size, uint32_t(flags));
        if (c.handle != 0) c.image = image;
        else std::free(image);
    }
    w->channels.push_back(c);
    w->ack = serial;
}

EMSCRIPTEN_KEEPALIVE void lantern_worklet_command(uint32_t serial, uint32_t kind, uint32_t id, double a, double b) {
    Worklet* w = &g_worklet;
    const uint32_t handle = handle_of(w, id);
    switch (kind) {
        case WEB_OPEN: BASS_Init(-1, uint32_t(a), 0, nullptr, nullptr); break;
        case WEB_FREE: free_all(w); break;
        case WEB_PLAY: BASS_ChannelPlay(handle, a != 0.0); break;
        case WEB_PAUSE: BASS_ChannelPause(handle); break;
        case WEB_STOP: BASS_ChannelStop(handle); break;
        case WEB_SEEK: BASS_ChannelSetPosition(handle, uint64_t(a) * 4, BASS_POS_BYTE); break;
        case WEB_QUEUE: LANTERN_ChannelQueue(handle, handle_of(w, uint32_t(a))); break;
        case WEB_CONFIG: BASS_SetConfig(uint32_t(a), uint32_t(b)); break;
        default: break;
    }
    w->ack = serial;
}

// Whether the page draws: hidden, it needs the channels' states but no spectra.
EMSCRIPTEN_KEEPALIVE void lantern_worklet_pictures(int on) { g_worklet.pictures = on != 0; }

// The next `frames` frames of the mix, interleaved 16-bit stereo.
EMSCRIPTEN_KEEPALIVE const int16_t* lantern_worklet_render(uint32_t frames) { return web_output_render(frames); }

// Counts the frames just mixed; once REPORT_FRAMES have gone by, makes the report (stamped with
// the context frame after the last of them) and returns its size, else 0.
EMSCRIPTEN_KEEPALIVE uint32_t lantern_worklet_report_due(uint32_t frames, double frame) {
    Worklet* w = &g_worklet;
    w->unreported += frames;
    if (w->unreported < REPORT_FRAMES) return 0;
    w->unreported = 0;
    build_report(w, frame);
    return uint32_t(w->report.size());
}

EMSCRIPTEN_KEEPALIVE const uint8_t* lantern_worklet_report_data() { return g_worklet.report.data(); }

}  // extern "C"
