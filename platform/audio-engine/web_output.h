// The page's audio output: the engine's device when it runs in a browser. The page's script
// (web/sound_output.js) owns the AudioContext and asks for blocks; each is mixed here, on the
// page's main thread, and handed back to it to queue ahead of what plays.
#pragma once

#include "engine_internal.h"

DeviceOps web_output_ops();
