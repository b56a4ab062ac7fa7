/*
 * Each change to the session's muted or soloed set recomputes one mask of sounding tracks and
 * stores it in an atomic, so a reader sees a whole mask and takes no lock. An offline render can
 * overwrite that mask directly without changing the two sets.
 */
#include "player/track_mute.h"

namespace {

TrackMuteState session_state;
std::atomic<TrackMask> sounding_mask{ALL_TRACKS};
static_assert(std::atomic<TrackMask>::is_always_lock_free, "read by the audio thread");

bool ValidTrack(int track) {
  return track >= 0 && track < TRACK_COUNT;
}

}  // namespace

const TrackMuteState& TrackMutes() {
  return session_state;
}

void ToggleTrackMute(int track) {
  // Checked before TrackBit, whose shift is undefined for a negative count.
  if (!ValidTrack(track)) return;
  session_state.muted ^= TrackBit(track);
  RestoreSessionTrackMask();
}

void ToggleTrackSolo(int track) {
  if (!ValidTrack(track)) return;
  session_state.soloed ^= TrackBit(track);
  RestoreSessionTrackMask();
}

void ClearTrackMutes() {
  session_state = TrackMuteState{};
  RestoreSessionTrackMask();
}

TrackMask SoundingTrackMask() {
  return sounding_mask.load(std::memory_order_relaxed);
}

void SetSoundingTrackMask(TrackMask mask) {
  sounding_mask.store(TrackMask(mask & ALL_TRACKS), std::memory_order_relaxed);
}

void RestoreSessionTrackMask() {
  SetSoundingTrackMask(SoundingTracks(session_state));
}
