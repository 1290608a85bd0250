// How the page's two halves of the engine talk. The mix runs in the page's sound worklet
// (worklet_engine.cpp); the player calls the entry points on the page's main thread
// (page_engine.cpp), which post commands in order and read back what the worklet reports after
// each REPORT_FRAMES frames it mixes, stamped with the audio context's frame. The page's script
// (web/sound_output.js) carries both across without looking inside.
#pragma once

#include <cstdint>

constexpr uint32_t REPORT_FRAMES = 512;  // frames mixed between two reports (11.6 ms at 44.1 kHz)
constexpr uint32_t REPORT_BINS = 1024;   // one spectrum picture

// Page -> worklet, each with the serial the page gave it. Arguments a and b are doubles, so a
// frame position travels exactly.
enum WebCommand : uint32_t {
    WEB_OPEN = 1,      // a = rate
    WEB_FREE,          // every channel goes
    WEB_LOAD_MODULE,   // the image travels beside the command; a = flags
    WEB_LOAD_STREAM,   // the same for a RIFF/WAVE image
    WEB_PLAY,          // a = restart
    WEB_PAUSE,
    WEB_STOP,
    WEB_SEEK,          // a = frame
    WEB_QUEUE,         // a = the id that follows (0: none)
    WEB_CONFIG,        // a = option, b = value
    WEB_PICTURES,      // a = 1 while the page draws: spectra travel only then
};

enum WebReportFlag : uint32_t {
    WEB_PLAYING = 1,
    WEB_REFUSED = 2,  // the engine refused the image: the id will never play
};

// One report: the header, `channels` records, then `pictures` spectra, packed in that order.
struct WebReportHeader {
    double frame;       // the context frame just after the batch's last
    uint32_t ack;       // serial of the last command applied before the batch was mixed
    uint32_t channels;
    uint32_t pictures;
    uint32_t reserved;
};

struct WebReportChannel {
    uint32_t id;
    uint32_t flags;
    uint64_t position;  // frames
    uint64_t length;    // frames; 0 while a module's image is still on its way
};

// The spectrum of the 2048 frames the channel produced last, for channels that played in the batch.
struct WebReportPicture {
    uint32_t id;
    float bins[REPORT_BINS];
};
