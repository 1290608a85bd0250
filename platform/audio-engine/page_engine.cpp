// The engine's entry points on the page's main thread. The mix runs in the page's sound worklet
// (worklet_engine.cpp), where the sound is made: every call here posts a command in order and
// answers at once, from the page's own commands until the worklet has applied them, then from
// what it last reported. The heard view (LANTERN_POS_HEARD, LANTERN_DATA_HEARD) is the report of
// the frame at the speakers: the context's frame less the output latency the browser reports.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine_internal.h"
#include "lantern_audio.h"
#include "web_report.h"

namespace {

constexpr uint64_t QUERY_ERROR = UINT64_MAX;
constexpr uint32_t DATA_ERROR = UINT32_MAX;
constexpr uint32_t DATA_FLAG_BITS = 0xF0000000u;
constexpr uint32_t HEARD_REPORTS = 96;          // 96 x 512 frames: 1.1 s of output latency at 44.1 kHz
constexpr uint32_t HEARD_CHANNELS = 32;         // channels kept of one report (the album has five)
constexpr uint32_t HEARD_PICTURES = 2;          // spectra kept of one report (two across a switch)
constexpr uint32_t SETTINGS = 3;                // separation, interpolation, volume

struct PageChannel {
    uint32_t id = 0;
    bool module = false;
    bool refused = false;  // the worklet's engine would not take the image
    uint32_t flags = 0;
    uint64_t length = 0;   // frames; 0 until the worklet has read a module
    // Where the page's commands leave it; the reports take over once the worklet has applied them.
    uint32_t pending = 0;  // serial of the latest command that changed its transport
    bool playing = false;
    uint64_t position = 0;
    uint32_t moved = 0;    // serial of the latest command that moved it (seek, rewind)
    uint64_t moved_to = 0;
    float picture[REPORT_BINS] = {};        // the latest spectrum reported
    float heard_picture[REPORT_BINS] = {};  // the latest one heard
    double heard_picture_frame = -1.0;      // the report it came from
};

struct HeardReport {
    double frame;
    uint32_t ack;
    uint32_t channels;
    uint32_t pictures;
    WebReportChannel channel[HEARD_CHANNELS];
    WebReportPicture picture[HEARD_PICTURES];
};

struct PageEngine {
    bool ready = false;
    uint32_t rate = 0;
    uint32_t serial = 0;   // of the latest command posted
    uint32_t next_id = 0;  // never reset: an id does not come back in one visit
    std::vector<PageChannel> channels;
    HeardReport heard[HEARD_REPORTS];
    uint32_t heard_next = 0;
    uint32_t heard_count = 0;
    std::vector<uint8_t> inbox;
    // Process-wide settings outlive BASS_Free: a worklet opened again hears them again.
    uint32_t setting_option[SETTINGS] = {};
    uint32_t setting_value[SETTINGS] = {};
    uint32_t setting_count = 0;
};

PageEngine g_page;  // the page's one engine, as the worklet has one

EM_JS(int, page_sound_open, (int rate), {
    return Module['lanternSound'] ? Module['lanternSound'].open(rate) : 0;
});
EM_JS(void, page_sound_close, (), {
    if (Module['lanternSound']) Module['lanternSound'].close();
});
EM_JS(void, page_sound_command, (uint32_t serial, uint32_t kind, uint32_t id, double a, double b), {
    Module['lanternSound'].command(serial >>> 0, kind >>> 0, id >>> 0, a, b);
});
EM_JS(void, page_sound_load, (uint32_t serial, uint32_t kind, uint32_t id, double flags, const uint8_t* image, uint32_t size), {
    Module['lanternSound'].load(serial >>> 0, kind >>> 0, id >>> 0, flags, HEAPU8.slice(image, image + (size >>> 0)));
});
EM_JS(double, page_sound_heard_frame, (), {
    return Module['lanternSound'].heardFrame();
});

PageChannel* find(PageEngine* p, uint32_t id) {
    if (!p->ready || id == 0) return nullptr;
    for (PageChannel& c : p->channels)
        if (c.id == id && !c.refused) return &c;
    return nullptr;
}

uint32_t post(PageEngine* p, WebCommand kind, uint32_t id, double a = 0.0, double b = 0.0) {
    const uint32_t serial = ++p->serial;
    page_sound_command(serial, kind, id, a, b);
    return serial;
}

uint32_t add_channel(PageEngine* p, bool module, uint32_t flags, uint64_t length, const uint8_t* image, uint64_t size) {
    PageChannel c;
    c.id = ++p->next_id;
    c.module = module;
    c.flags = flags;
    c.length = length;
    const uint32_t serial = ++p->serial;
    page_sound_load(serial, module ? WEB_LOAD_MODULE : WEB_LOAD_STREAM, c.id, flags, image, uint32_t(size));
    p->channels.push_back(c);
    return c.id;
}

// Where a command that moves the channel leaves it; it plays on only short of its end.
void moved_to(PageChannel* c, uint32_t serial, uint64_t frame) {
    c->pending = serial;
    c->moved = serial;
    c->moved_to = frame;
    c->position = frame;
    if (c->length != 0 && frame >= c->length) c->playing = false;
}

// The newest report of a frame already at the speakers; null while none has reached them.
const HeardReport* heard_report(const PageEngine* p) {
    const double at = page_sound_heard_frame();
    for (uint32_t k = 1; k <= p->heard_count; ++k) {
        const HeardReport* r = &p->heard[(p->heard_next + HEARD_REPORTS - k) % HEARD_REPORTS];
        if (r->frame <= at) return r;
    }
    return nullptr;
}

const WebReportChannel* channel_in(const HeardReport* r, uint32_t id) {
    for (uint32_t i = 0; i < r->channels; ++i)
        if (r->channel[i].id == id) return &r->channel[i];
    return nullptr;
}

uint64_t heard_position(const PageEngine* p, const PageChannel* c) {
    const HeardReport* r = heard_report(p);
    // A move not heard yet: the channel is heard next from where it went.
    if (r == nullptr || r->ack < c->moved) return c->moved != 0 ? c->moved_to : 0;
    const WebReportChannel* at = channel_in(r, c->id);
    return at != nullptr ? at->position : c->moved_to;
}

const float* heard_picture(const PageEngine* p, PageChannel* c) {
    const HeardReport* newest = heard_report(p);
    if (newest == nullptr) return c->heard_picture;
    // From the report heard now back to the one the kept picture came from.
    const uint32_t start = uint32_t(newest - p->heard);
    const uint32_t skipped = (p->heard_next + HEARD_REPORTS - 1 - start) % HEARD_REPORTS;
    for (uint32_t k = 0; skipped + k < p->heard_count; ++k) {
        const HeardReport* r = &p->heard[(start + HEARD_REPORTS - k) % HEARD_REPORTS];
        if (r->frame <= c->heard_picture_frame) break;
        for (uint32_t i = 0; i < r->pictures; ++i) {
            if (r->picture[i].id != c->id) continue;
            std::memcpy(c->heard_picture, r->picture[i].bins, sizeof c->heard_picture);
            c->heard_picture_frame = r->frame;
            return c->heard_picture;
        }
    }
    return c->heard_picture;
}

void take_report(PageEngine* p, const uint8_t* data, size_t size) {
    WebReportHeader header;
    if (size < sizeof header) return;
    std::memcpy(&header, data, sizeof header);
    const size_t need = sizeof header + size_t(header.channels) * sizeof(WebReportChannel) +
                        size_t(header.pictures) * sizeof(WebReportPicture);
    if (need != size || header.ack > p->serial) return;
    HeardReport& r = p->heard[p->heard_next];
    r.frame = header.frame;
    r.ack = header.ack;
    r.channels = 0;
    r.pictures = 0;
    const uint8_t* at = data + sizeof header;
    for (uint32_t i = 0; i < header.channels; ++i, at += sizeof(WebReportChannel)) {
        WebReportChannel record;
        std::memcpy(&record, at, sizeof record);
        if (r.channels < HEARD_CHANNELS) r.channel[r.channels++] = record;
        PageChannel* c = find(p, record.id);
        if (c == nullptr) continue;
        if (record.flags & WEB_REFUSED) c->refused = true;
        if (record.length != 0) c->length = record.length;
        if (header.ack < c->pending) continue;
        c->playing = (record.flags & WEB_PLAYING) != 0;
        c->position = record.position;
    }
    for (uint32_t i = 0; i < header.pictures; ++i, at += sizeof(WebReportPicture)) {
        WebReportPicture picture;
        std::memcpy(&picture, at, sizeof picture);
        if (r.pictures < HEARD_PICTURES) r.picture[r.pictures++] = picture;
        if (PageChannel* c = find(p, picture.id)) std::memcpy(c->picture, picture.bins, sizeof c->picture);
    }
    p->heard_next = (p->heard_next + 1) % HEARD_REPORTS;
    p->heard_count = std::min(p->heard_count + 1, HEARD_REPORTS);
}

}  // namespace

// The page's script hands each report over through these two: room for it, then its size.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* lantern_page_report_buffer(uint32_t size) {
    g_page.inbox.resize(size);
    return g_page.inbox.data();
}
extern "C" EMSCRIPTEN_KEEPALIVE void lantern_page_report(uint32_t size) {
    if (size <= g_page.inbox.size()) take_report(&g_page, g_page.inbox.data(), size);
}

// Device -1 or 1 only: the page has no decoding without a device.
int BASS_Init(int device, uint32_t freq, uint32_t, void*, const void*) {
    PageEngine* p = &g_page;
    if ((device != -1 && device != 1) || freq < MIN_RATE || freq > MAX_RATE || p->ready) return 0;
    if (!page_sound_open(int(freq))) return 0;
    p->ready = true;
    p->rate = freq;
    p->heard_count = 0;
    post(p, WEB_OPEN, 0, freq);
    for (uint32_t i = 0; i < p->setting_count; ++i) post(p, WEB_CONFIG, 0, p->setting_option[i], p->setting_value[i]);
    return 1;
}

int BASS_Free(void) {
    PageEngine* p = &g_page;
    if (!p->ready) return 0;
    post(p, WEB_FREE, 0);
    page_sound_close();
    p->channels.clear();
    p->heard_count = 0;
    p->ready = false;
    return 1;
}

uint32_t BASS_MusicLoad(int mem, const void* file, uint64_t offset, uint32_t length, uint32_t flags, uint32_t freq) {
    PageEngine* p = &g_page;
    if (!p->ready || !mem || file == nullptr || length == 0 || (freq != 0 && freq != p->rate)) return 0;
    // The worklet reads the module; until it says, its length is unknown, and if it refuses the
    // image the id is dead from then on.
    return add_channel(p, true, flags, 0, static_cast<const uint8_t*>(file) + offset, length);
}

uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags) {
    PageEngine* p = &g_page;
    if (!p->ready || !mem || file == nullptr || length > UINT32_MAX) return 0;
    const uint8_t* image = static_cast<const uint8_t*>(file) + offset;
    WavFormat wav;
    if (!wav_parse(image, length, &wav) || wav.rate != p->rate) return 0;
    return add_channel(p, false, flags, wav.frames, image, length);
}

int BASS_ChannelPlay(uint32_t handle, int restart) {
    PageEngine* p = &g_page;
    PageChannel* c = find(p, handle);
    if (c == nullptr) return 0;
    const uint32_t serial = post(p, WEB_PLAY, handle, restart != 0 ? 1.0 : 0.0);
    if (restart != 0) moved_to(c, serial, 0);
    c->pending = serial;
    c->playing = c->length == 0 || c->position < c->length;
    return 1;
}

int BASS_ChannelPause(uint32_t handle) {
    PageEngine* p = &g_page;
    PageChannel* c = find(p, handle);
    if (c == nullptr) return 0;
    c->pending = post(p, WEB_PAUSE, handle);
    c->playing = false;
    return 1;
}

int BASS_ChannelStop(uint32_t handle) {
    PageEngine* p = &g_page;
    PageChannel* c = find(p, handle);
    if (c == nullptr) return 0;
    const uint32_t serial = post(p, WEB_STOP, handle);
    if (c->module && (c->flags & BASS_MUSIC_POSRESET)) moved_to(c, serial, 0);
    c->pending = serial;
    c->playing = false;
    return 1;
}

int BASS_ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode) {
    PageEngine* p = &g_page;
    PageChannel* c = find(p, handle);
    if (c == nullptr || mode != BASS_POS_BYTE) return 0;
    const uint64_t frame = pos / 4;
    if (c->length != 0 && frame > c->length) return 0;
    moved_to(c, post(p, WEB_SEEK, handle, double(frame)), frame);
    return 1;
}

uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode) {
    PageEngine* p = &g_page;
    PageChannel* c = find(p, handle);
    if (c == nullptr || (mode & ~LANTERN_POS_HEARD) != BASS_POS_BYTE) return QUERY_ERROR;
    return ((mode & LANTERN_POS_HEARD) ? heard_position(p, c) : c->position) * 4;
}

uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode) {
    PageChannel* c = find(&g_page, handle);
    return c != nullptr && mode == BASS_POS_BYTE ? c->length * 4 : QUERY_ERROR;
}

double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t pos) {
    PageEngine* p = &g_page;
    return find(p, handle) != nullptr ? double(pos) / (double(p->rate) * 4.0) : -1.0;
}

// Spectra only: the page has no decode channels (it exports nothing).
uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length) {
    PageEngine* p = &g_page;
    PageChannel* c = find(p, handle);
    if (c == nullptr || buffer == nullptr || !(length & DATA_FLAG_BITS) ||
        (length & ~LANTERN_DATA_HEARD) != BASS_DATA_FFT2048)
        return DATA_ERROR;
    const float* bins = (length & LANTERN_DATA_HEARD) ? heard_picture(p, c) : c->picture;
    std::memcpy(buffer, bins, sizeof(float) * REPORT_BINS);
    return sizeof(float) * REPORT_BINS;
}

int BASS_SetConfig(uint32_t option, uint32_t value) {
    PageEngine* p = &g_page;
    if (!render_setting_valid(option, value)) return 0;
    uint32_t i = 0;
    while (i < p->setting_count && p->setting_option[i] != option) ++i;
    if (i == p->setting_count && p->setting_count < SETTINGS) ++p->setting_count;
    if (i < SETTINGS) {
        p->setting_option[i] = option;
        p->setting_value[i] = value;
    }
    if (p->ready) post(p, WEB_CONFIG, 0, option, value);
    return 1;
}

int LANTERN_ChannelQueue(uint32_t handle, uint32_t next) {
    PageEngine* p = &g_page;
    if (find(p, handle) == nullptr || (next != 0 && find(p, next) == nullptr)) return 0;
    post(p, WEB_QUEUE, handle, next);
    return 1;
}

uint32_t BASS_ChannelIsActive(uint32_t handle) {
    const PageChannel* c = find(&g_page, handle);
    return c != nullptr && c->playing ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
}
