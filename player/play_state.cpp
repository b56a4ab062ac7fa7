// The sequencer's step, on the audio thread with the engine mutex held, and the walk a seek
// makes of the lists. The GUI's entry points (seek, start, stop) are play_control.cpp's.

#include "player/play_state.h"

#include <algorithm>
#include <iterator>

#include "platform/audio/engine.h"
#include "player/play_ticks.h"
#include "player/track_mute.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"

PlayState play_state;

namespace {

const NoteEvent* FirstFromAtOrAfter(const NoteEvent* e, int32_t pos) {
  while (e && e->pos < pos)
    e = e->next;
  return e;
}

void FindLoopStartCursors(const Song& song, LoopStartCursors& found) {
  for (int t = 0; t < TRACK_COUNT; ++t)
    found.next_event[t] = FirstFromAtOrAfter(song.tracks[t].head, song.loop_start);
  found.song = &song;
  found.loop_start = song.loop_start;
}

}  // namespace

void FindSeekCursors(const Song& song, int32_t step, const NoteEvent* cursors[TRACK_COUNT],
                     LoopStartCursors& loop) {
  // One walk per list finds both sets.
  loop.song = &song;
  loop.loop_start = song.loop_start;
  const int32_t nearer = std::min(step, song.loop_start);
  const int32_t farther = std::max(step, song.loop_start);
  for (int t = 0; t < TRACK_COUNT; ++t) {
    const NoteEvent* at_nearer = FirstFromAtOrAfter(song.tracks[t].head, nearer);
    const NoteEvent* at_farther = FirstFromAtOrAfter(at_nearer, farther);
    cursors[t] = step == nearer ? at_nearer : at_farther;
    loop.next_event[t] = step == nearer ? at_farther : at_nearer;
  }
}

namespace {

// The cursors come from the last seek: a walk from the lists' heads there would cost the
// audio thread up to a whole list per track at every pass.
void JumpToLoopStart(const Song& song) {
  LoopStartCursors& loop = play_state.loop_start_cursors;
  if (loop.song != &song || loop.loop_start != song.loop_start) FindLoopStartCursors(song, loop);
  std::copy(std::begin(loop.next_event), std::end(loop.next_event), play_state.next_event);
  play_state.play_step = song.loop_start;
}

}  // namespace

void PlayStep(const Song& song) {
  PlayState& ps = play_state;
  // Read once, so that one step never mixes two choices of the GUI.
  const TrackMask sounding = SoundingTrackMask();
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t) {
    const int freq_adjust = song.tracks[t].settings.freq_adjust;
    const bool sounds = sounding & TrackBit(t);
    // A muted track's sounding note is released as its end would release it; pan and volume
    // still follow the song, so that an unmuted track's next note sounds as written.
    if (!sounds) ps.hold_count[t] = 0;
    const NoteEvent* e = ps.next_event[t];
    if (e && e->pos == ps.play_step) {
      if (e->key != UNSET && sounds) {
        MelodyControl(e->key, MELODY_NOTE_ON, t, freq_adjust);
        ps.hold_count[t] = e->length;
      }
      if (e->pan != UNSET) MelodySetPan(e->pan, t);
      if (e->volume != UNSET) MelodySetVolume(e->volume, t);
      ps.next_event[t] = e->next;
    }
    // Issued every step once the count is out; on a silent voice it does nothing.
    if (ps.hold_count[t] == 0) MelodyControl(0, MELODY_RELEASE, t, freq_adjust);
    if (ps.hold_count[t] > 0) --ps.hold_count[t];
  }
  for (int t = MELODY_TRACK_COUNT; t < TRACK_COUNT; ++t) {
    const int drum = t - MELODY_TRACK_COUNT;
    const NoteEvent* e = ps.next_event[t];
    if (e && e->pos == ps.play_step) {
      // A muted drum starts no hit; one already sounding rings to its end, as on stop.
      if (e->key != UNSET && (sounding & TrackBit(t))) DrumControl(e->key, DRUM_HIT, drum);
      if (e->pan != UNSET) DrumSetPan(e->pan, drum);
      if (e->volume != UNSET) DrumSetVolume(e->volume, drum);
      ps.next_event[t] = e->next;
    }
  }

  const int steps_per_measure = song.StepsPerMeasure();
  PlayTick tick;
  tick.frame = RenderedFrames();
  tick.measure = ps.play_step / steps_per_measure;
  tick.step = ps.play_step % steps_per_measure;
  tick.turn_page = tick.step == 0 && ps.play_step + 1 != song.loop_end;
  PushPlayTick(play_ticks, tick);

  ++ps.play_step;
  // Equality on purpose: playback started at or beyond the loop end never loops.
  if (ps.play_step == song.loop_end) JumpToLoopStart(song);
}
