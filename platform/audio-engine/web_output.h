// The engine's device in the page's sound worklet: the worklet is the output. Each of its
// render quanta mixes here, on the worklet's own thread, right where the sound is made.
#pragma once

#include "engine_internal.h"

DeviceOps web_output_ops();
// Mixes `frames` frames (at most WEB_OUTPUT_MAX_FRAMES; silence while the device is not started)
// and returns them, interleaved 16-bit stereo, valid until the next call.
constexpr uint32_t WEB_OUTPUT_MAX_FRAMES = 8192;
const int16_t* web_output_render(uint32_t frames);
