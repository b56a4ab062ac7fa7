#pragma once
// Mute and solo for the session: which tracks sound. The GUI thread keeps the muted and
// soloed sets and publishes the tracks that sound as one lock-free 16-bit mask, which the
// sequencer reads once per step; the audio thread never waits for it. Nothing of it belongs
// to the song: New and Open clear it, and the song file never holds it.

#include <atomic>
#include <cstdint>

#include "song/song.h"

using TrackMask = uint16_t;
constexpr TrackMask ALL_TRACKS = TrackMask((1u << TRACK_COUNT) - 1);

constexpr TrackMask TrackBit(int track) {
  return TrackMask(1u << track);
}

struct TrackMuteState {
  TrackMask muted = 0;
  TrackMask soloed = 0;
};

// Any solo makes only the soloed tracks sound, muted or not; without one every track that is
// not muted sounds.
constexpr TrackMask SoundingTracks(const TrackMuteState& state) {
  return state.soloed ? state.soloed : TrackMask(ALL_TRACKS & ~state.muted);
}

// The session's state, GUI thread only. Each change publishes the sounding mask.
const TrackMuteState& TrackMutes();
void ToggleTrackMute(int track);
void ToggleTrackSolo(int track);
void ClearTrackMutes();

// The mask the sequencer honours; all tracks unless told otherwise.
TrackMask SoundingTrackMask();
// Sets the mask directly, for an offline render that honours its own choice; the session's
// state is not touched (publish it again with RestoreSessionTrackMask).
void SetSoundingTrackMask(TrackMask mask);
void RestoreSessionTrackMask();
