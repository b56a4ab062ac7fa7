#pragma once
// The figures the whole audio room shares: the output rates, the chunk the render loop mixes at
// a time, a buffer's gain at full level, and the rate the mixer runs at now.

#include <cstddef>

constexpr int DEFAULT_MIX_RATE = 48000;
// The output rates the mixer can be opened at.
constexpr int MIN_MIX_RATE = 8000;
constexpr int MAX_MIX_RATE = 192000;
// The most frames the render loop mixes in one piece (the accumulators' length).
constexpr size_t MIX_CHUNK_FRAMES = 512;
// The most sound buffers the mixer holds at once.
constexpr size_t MAX_SOUND_BUFFERS = 256;
// The gain of one buffer at full level and centre pan: leaves headroom for several voices
// before the output saturates.
constexpr float MASTER_GAIN = 0.4f;

// The mixing rate in frames per second (DEFAULT_MIX_RATE unless the mixer was opened with
// another). Readable from any thread without the engine mutex.
int MixRate();
