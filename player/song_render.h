#pragma once
// Offline rendering of a song through the same render loop and step clock as live play, as
// fast as the machine allows: for tests, benchmarks and export. Unlike live play, which waits
// one period before its first step, an offline render plays its first step at frame 0, so
// step `from_step + k` starts exactly at frame k x wait_ms x rate / 1000.
//
// It runs only while no live play runs (the clock is the engine's one clock) and no audio
// output is open (an output thread would take frames from the same mixer): the caller closes
// the output first and reopens it afterwards. It seeks, plays, and leaves the engine as a stop
// does: clock stopped, melody voices released.
//
// With the mixer's limiter on, frame n of a render is still frame n of the mix: the render
// goes on for the limiter's delay (playing) and leaves out as many frames at its start.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Song;

// The two ends of an offline play, for callers that render piece by piece themselves with
// the engine's RenderOffline: the start seeks, plays the first step at the current frame and
// starts the clock (0 if a live play or an output runs); the end stops as the player's stop
// does.
int StartOfflinePlay(const Song& song, int32_t from_step);
void EndOfflinePlay();

// Frames of output that hold exactly `steps` steps of `song` (from the first step's frame to
// the frame where the next one would start).
uint64_t FramesForSteps(const Song& song, uint64_t steps);

// Renders `frames` frames from `from_step` into `out` (interleaved stereo, resized to
// 2 x frames). 0 if a live play or an output runs, or the memory cannot be had.
int RenderSong(const Song& song, int32_t from_step, uint64_t frames, std::vector<int16_t>& out);

// The same into a 16-bit stereo WAVE file at the mix rate, written safely (see
// audio_file_writer.h). 0 if a live play or an output runs or the file could not be written; the
// target is then untouched.
int RenderSongToWav(const Song& song, int32_t from_step, uint64_t frames, const std::string& path);
