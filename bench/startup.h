// The real player binary, spawned headless in a temporary album with no track files.
#pragma once

#include <string>

struct StartupRun {
    bool ok = false;
    std::string error;
    double status_line_ms = 0.0;  // spawn → "Playing musicdisk..." on stdout
    double first_frame_ms = 0.0;  // spawn → the first loop frame after the splash was presented
};

// The dummy video driver saves every presented frame as SDL_window<id>-<n>.bmp when
// SDL_VIDEO_DUMMY_SAVE_FRAMES is set: frame 1 is the splash, frame 2 the first loop frame,
// seen here as the moment its file is created (inotify). The splash's own save is included.
StartupRun time_first_frame(const std::string& player_exe);

struct PlayerLoad {
    bool ok = false;
    std::string error;
    double cpu_percent = 0.0;  // user + system time over wall time, of one core
    long peak_rss_kib = 0;     // VmHWM
    double seconds = 0.0;
};

// CPU share and peak RSS of the player over `seconds` of playback of the synthesised starter.
PlayerLoad measure_player_load(const std::string& player_exe, double seconds);
