// The engine's entry points, each once: included with LANTERN_AUDIO_ENTRY(ret, name, params,
// need) defined, it makes the declarations (lantern_audio.h), the linked-in table by name
// (linked_entry_points.cpp) and the binding's table and resolver (src/audio/audio_api.cpp).
// need: LANTERN_AUDIO_REQUIRED (the player refuses an engine lacking it) or
// LANTERN_AUDIO_OPTIONAL (added later; an engine without it still loads and the calls that use
// it fail cleanly). No include guard: every includer defines its own LANTERN_AUDIO_ENTRY.

// Device -1 or 1: brings up SDL audio and opens the default device (device -1, or 1) as signed
// 16-bit stereo at freq (8000..192000), converted by SDL if the hardware differs. flags, win and
// dsguid are ignored. Fails when no device opens or when already initialised. Device 0 is "no
// sound": the engine starts without touching SDL audio, so decode channels can be made and read
// with no device at all; other channels may be created but are never heard.
LANTERN_AUDIO_ENTRY(int, BASS_Init, (int device, uint32_t freq, uint32_t flags, void* win, const void* dsguid),
                    LANTERN_AUDIO_REQUIRED)
// Releases every channel (their handles die, and their values are not handed out again soon),
// closes the device and quits SDL audio; BASS_Init may follow. Fails when not initialised.
LANTERN_AUDIO_ENTRY(int, BASS_Free, (void), LANTERN_AUDIO_REQUIRED)
// Loads a module of any format libopenmpt reads from memory (mem must be non-zero) at
// file + offset; the caller may free the image on return. freq must be 0 or the device rate:
// modules render at the device rate. The length is known at once (with or without
// BASS_MUSIC_PRESCAN). Plays once and stops at its end, where position == length exactly.
// BASS_MUSIC_POSRESET makes BASS_ChannelStop rewind. At most 1024 channels per BASS_Init.
LANTERN_AUDIO_ENTRY(uint32_t, BASS_MusicLoad,
                    (int mem, const void* file, uint64_t offset, uint32_t length, uint32_t flags, uint32_t freq),
                    LANTERN_AUDIO_REQUIRED)
// Creates a stream over a RIFF/WAVE image of signed 16-bit PCM, mono or stereo, at the device
// rate (other rates are refused, not resampled), found at file + offset with `length` bytes
// (mem must be non-zero). Every chunk must lie inside the RIFF chunk and the RIFF chunk inside
// `length`; fmt must come before the one data chunk. Plays straight from the caller's buffer,
// which must outlive the stream.
LANTERN_AUDIO_ENTRY(uint32_t, BASS_StreamCreateFile,
                    (int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags),
                    LANTERN_AUDIO_REQUIRED)
// restart = 0 resumes where the channel stands; a channel at its end stays there (rewind it
// first). restart != 0 plays from the start and cancels the channel's queue. Several channels
// mix, clipped to 16 bits.
LANTERN_AUDIO_ENTRY(int, BASS_ChannelPlay, (uint32_t handle, int restart), LANTERN_AUDIO_REQUIRED)
// Stops output and keeps the position (and the queue); also succeeds on a channel that is not
// playing.
LANTERN_AUDIO_ENTRY(int, BASS_ChannelPause, (uint32_t handle), LANTERN_AUDIO_REQUIRED)
// As BASS_ChannelPause, and cancels the channel's queue; a module loaded with
// BASS_MUSIC_POSRESET also goes back to the start.
LANTERN_AUDIO_ENTRY(int, BASS_ChannelStop, (uint32_t handle), LANTERN_AUDIO_REQUIRED)
// mode BASS_POS_BYTE; position 0 rewinds; playing or not, the channel keeps doing what it did
// (and keeps its queue). A position inside a frame means that frame; the length itself is
// allowed (the channel is then at its end), beyond it is refused. A stream lands on the frame
// asked for. libopenmpt seeks modules in whole rows: a module reports the position asked for
// until its decoder has followed (at once on a decode channel's next read, within milliseconds
// elsewhere), and from then the start of the row it landed on, where its sound really is.
LANTERN_AUDIO_ENTRY(int, BASS_ChannelSetPosition, (uint32_t handle, uint64_t pos, uint32_t mode),
                    LANTERN_AUDIO_REQUIRED)
// mode BASS_POS_BYTE, optionally with LANTERN_POS_HEARD: the frame the listener hears now rather
// than the one the mixer stands at (they differ only where the output plays far behind the mix).
LANTERN_AUDIO_ENTRY(uint64_t, BASS_ChannelGetPosition, (uint32_t handle, uint32_t mode), LANTERN_AUDIO_REQUIRED)
LANTERN_AUDIO_ENTRY(uint64_t, BASS_ChannelGetLength, (uint32_t handle, uint32_t mode), LANTERN_AUDIO_REQUIRED)
// bytes / (rate * 4).
LANTERN_AUDIO_ENTRY(double, BASS_ChannelBytes2Seconds, (uint32_t handle, uint64_t pos), LANTERN_AUDIO_REQUIRED)
// With BASS_DATA_FFT2048 (the only request served): 1024 floats, magnitudes of a Hann-windowed
// 2048-point real FFT of the latest 2048 frames the channel produced (mono mix), scaled so a
// full-scale sine centred on a bin reads 0.5; zeros before the channel has played, the last
// picture while paused. Returns the bytes written (4096). With LANTERN_DATA_HEARD added: the
// spectrum of the 2048 frames ending at the one heard now (LANTERN_POS_HEARD).
// With a plain byte count (no flag bits) on a decode channel: renders the next `length` bytes
// (whole frames) of 16-bit stereo on the caller's thread and advances the position; returns
// the bytes written, fewer only at the end, and (uint32_t)-1 at the end or for any other
// channel. A module decodes to exactly the samples it plays; a stream gives its own samples.
LANTERN_AUDIO_ENTRY(uint32_t, BASS_ChannelGetData, (uint32_t handle, void* buffer, uint32_t length),
                    LANTERN_AUDIO_REQUIRED)
// Settings for the whole process: they outlive BASS_Free. The render settings apply at once to
// every module, loaded or still to come (a playing one from its next rendered chunk); the volume
// to the device's next buffer. Returns 1, or 0 for an unknown option or a value out of its range.
LANTERN_AUDIO_ENTRY(int, BASS_SetConfig, (uint32_t option, uint32_t value), LANTERN_AUDIO_OPTIONAL)
// Gapless succession: when `handle` reaches its end while playing, `next` starts playing from
// where it stands inside the same mixing pass, its first frame right after `handle`'s last;
// `handle` then stands at its end, not playing, as after any end. next == handle restarts
// `handle` from 0 the same way (repeat). next == 0 cancels. One-shot: the queue is cleared when
// taken, so a repeat is queued again each time. A module queued (or queued to itself) is
// rendered ahead meanwhile; queued too close to the end for that, it starts late, not never.
// A `next` already playing at the switch just goes on. Fails for an unknown handle or a decode
// channel on either side.
LANTERN_AUDIO_ENTRY(int, LANTERN_ChannelQueue, (uint32_t handle, uint32_t next), LANTERN_AUDIO_OPTIONAL)
// BASS_ACTIVE_PLAYING while the channel plays, else BASS_ACTIVE_STOPPED (also for an unknown
// handle): a channel that reached its end, paused, stopped or never started.
LANTERN_AUDIO_ENTRY(uint32_t, BASS_ChannelIsActive, (uint32_t handle), LANTERN_AUDIO_OPTIONAL)
