// The export run (`lantern --export DIR`): the album's tracks, found as the player finds them,
// handed to the export driver. Runs instead of the window.
#pragma once

#include "audio/audio_api.h"

struct CommandLine;

// Returns the exit status: 0 when every track found was written, else 1.
int run_export(const CommandLine& command_line, const RenderSettings& settings);
