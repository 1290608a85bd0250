// The player's real frame over a scripted 20 s session: the parent lays out a temporary album
// and runs the session in a child process of this executable, which drives player_frame.
#pragma once

#include <string>
#include <vector>

enum SessionPhase { PHASE_STARTER, PHASE_SWITCHED, PHASE_README, PHASE_COUNT };

struct SessionResult {
    bool ok = false;
    std::string error;
    std::vector<double> frame_ms[PHASE_COUNT];  // work time of each frame, the pacing sleep excluded
    std::vector<std::string> checks;            // what the script saw happen, "name=value"
};

// Child side: runs in the album's disk1/ as working directory. Returns the exit status.
int session_child_main();

// Parent side: runs the child (this executable with LANTERN_BENCH_MODE=session) and collects it.
// `output` ("WxH", empty for the configured size) is the window size the frames are shown at.
SessionResult run_session(const std::string& self_exe, const std::string& output = "");
