#include "sound/note_preview.h"

#include <mutex>

#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"

void PreviewNote(int key, int track, int freq_adjust) {
  if (key < 0 || key > KEY_MAX) return;
  std::lock_guard lock(EngineMutex());
  if (track >= MELODY_VOICE_COUNT && track < MELODY_VOICE_COUNT + DRUM_COUNT) {
    const int drum = track - MELODY_VOICE_COUNT;
    SoundBuffer* buffer = drum_voices[drum].buffer;
    if (!buffer) return;
    StopSoundBuffer(buffer);
    RewindSoundBuffer(buffer);
    DrumSetPitch(static_cast<uint8_t>(key), drum);
    SetSoundBufferVolume(buffer, PREVIEW_LEVEL);
    PlaySoundBuffer(buffer, 0);
    return;
  }
  if (track < 0 || track >= MELODY_VOICE_COUNT) return;
  // While the track plays a note (the song is playing) its buffers belong to that note: a
  // preview would retune every one of them and, 80 ms later, cut the sounding pass short.
  if (melody_voices[track].sounding_key != SILENT_KEY) return;
  SoundBuffer* buffer = melody_voices[track].buffers[key / 12][0];
  if (!buffer) return;
  MelodySetPitch(key % 12, track, freq_adjust);
  SetSoundBufferVolume(buffer, PREVIEW_LEVEL);
  PlaySoundBuffer(buffer, 1);
  const int64_t release = RenderedFrames() + static_cast<int64_t>(MixRate()) * PREVIEW_MS / 1000;
  ScheduleSoundBufferRunOut(buffer, release);
}
