#pragma once
// The render loop shared by the audio device, the null output and offline rendering, and the
// step clock that runs on it. Every step lands on an exact sample frame: the loop mixes up to
// the next step boundary, calls the step handler there and goes on, inside any buffer size.
//
// Route map of one audio callback during a play, in order, with the file of each function. The
// top (the lines marked ^) is the one place on it that touches the engine mutex: each output
// tries it and never waits for it; on a miss it tries again within its block's slack, and a
// block that cannot be rendered in time counts as an underrun. Everything below the top runs
// with the mutex held, and takes no lock, sleeps nowhere and allocates nothing
// (tests/audio/route_map_test.cpp reads this map and holds every file below the top to it).
//
// ^ FillStream                 platform/audio/pulse_output.cpp  the server's request: tries
// ^                                                             EngineMutex(), else again in 1 ms
// ^ (RenderCallback            platform/audio/audio_output.cpp  instead on ALSA or JACK: pace
// ^                                                             check, RenderDeviceBuffer tries
// ^                                                             EngineMutex() for half a buffer)
// ^ (RunNullOutput             platform/audio/null_output.cpp   instead, with no device: 10 ms
// ^                                                             chunks at real-time pace, tries
// ^                                                             EngineMutex(), else again in 1 ms)
//   | NoteRenderCall, ...      platform/audio/output_status.cpp what the outputs report: atomics
//   | LatencyStepUp            platform/audio/latency_step_up.h PulseAudio's underflow: step up?
//   RenderLocked               platform/audio/engine.cpp        at each step boundary:
//   | StepHandler::OnStep      player/play_timer.cpp            SongStepper, the song played
//   | | PlayStep               player/play_state.cpp            melody tracks, then drums:
//   | | | SoundingTrackMask    player/track_mute.cpp            the tracks that sound (atomic)
//   | | | MelodyControl        sound/melody_voice.cpp           note on or release
//   | | | | MelodySetPitch     sound/melody_voice.cpp           all sixteen buffers' rate
//   | | | MelodySetPan/Volume  sound/melody_voice.cpp           the sounding buffer
//   | | | | PanHundredths      sound/sound_tables.cpp           pan as the mixer takes it
//   | | | DrumControl          sound/drum_voice.cpp             a hit: stop, rewind, rate, play
//   | | | DrumSetPan/Volume    sound/drum_voice.cpp
//   | | |   PlaySoundBuffer, SetSoundBufferFrequency, ...    platform/audio/mixer.cpp
//   | | | PushPlayTick         player/play_ticks.cpp            the read-out, into the GUI's ring
//   | | | JumpToLoopStart      player/play_state.cpp            the loop's jump back: copies the
//   | | |                                                       cursors its seek found
//   | RenderChunk              platform/audio/engine.cpp        then renders up to the next one:
//   |   MixBuffers             platform/audio/mixer.cpp         each playing buffer, by stretches
//   |   | ChosenMixKernel      platform/audio/mix_dispatch.cpp  the instruction set's loop (atomic)
//   |   | MixStretch...        platform/audio/mix_kernel_*.cpp  the chosen instruction set's loop
//   |   LimitChunk             platform/audio/peak_limiter.cpp  when on: 1 ms + 6 frames late,
//   |   |                                                       gain where the true peak would
//   |   |                                                       pass the ceiling (-1 dBTP)
//   |   Saturate               platform/audio/mixer.cpp         floats to 16-bit stereo
//
// RenderOffline (below) enters the same loop for tests, benchmarks and the export.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/audio/mix_constants.h"

// The one engine mutex. It guards the mixer, its buffers, the voices, the play state and the
// render loop's own state. It is taken only at the top: by the outputs for one render call
// (tried, never waited for) and by the entry points the GUI calls, each for one short step
// (they may call one another, hence recursive). Nothing the render loop calls takes it.
std::recursive_mutex& EngineMutex();

// Frames rendered since the program started (never reset); readable from any thread without the
// mutex.
int64_t RenderedFrames();

// What the render loop calls at each step boundary, on the rendering thread with the engine
// mutex held. `OnStep` may stop or restart the step clock; it must not wait or allocate.
class StepHandler {
 public:
  virtual void OnStep() = 0;

 protected:
  ~StepHandler() = default;
};

// The step clock. The caller holds the engine mutex (the step handler may call these too).
//
// Installs the step handler (the caller keeps it alive while it is installed); null removes it.
void SetStepHandler(StepHandler* handler);

// The first step runs exactly `frames_per_step` frames after the frame the render loop is at
// now, then one every `frames_per_step` frames: step n runs at frame start + floor(n x
// frames_per_step), so fractional step lengths never drift. Values below 1 count as 1.
void StartStepClock(double frames_per_step);
void StopStepClock();
// Any thread, without the mutex.
int StepClockRunning();

// Renders `frames` frames of 16-bit interleaved stereo as fast as it can, running the step
// clock exactly as the audio output does. Takes the engine mutex.
void RenderOffline(int16_t* interleaved_stereo, size_t frames);

// The loop itself, for the outputs: the caller holds the engine mutex.
void RenderLocked(int16_t* interleaved_stereo, size_t frames);

// The loop's limiter stage (limiter.h is the GUI's switch): on or off, and emptied at the
// mixer's rate. The caller holds the engine mutex.
void SetRenderLimiter(bool on);
bool RenderLimiterOn();
void ResetRenderLimiter();
// The limiter's ceiling in dB of true peak (clamped to LIMITER_MIN/MAX_CEILING_DB); it empties
// the limiter.
void SetRenderLimiterCeiling(double ceiling_db);
double RenderLimiterCeiling();
// Puts the limiter's blocks where they fall for a render of the song from its start, the next
// frame rendered being the song's frame `song_frame`, so that a play from anywhere limits as
// the export does (if nothing is held: see AlignLimiterBlocks).
void AlignRenderLimiter(int64_t song_frame);
// The loop's gain on the mix before the limiter (the export's loudness target); 1 leaves every
// sample as it is. The caller holds the engine mutex.
void SetRenderGain(float gain);
