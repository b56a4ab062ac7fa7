// Single-event edits on the list of the edited track. (Being written.)
#include "song/song.h"

int Song::PlaceNote(int32_t, int) {
  return 0;
}
int Song::CutNote(int32_t, int) {
  return 0;
}
int Song::SetPanEvent(int32_t, int) {
  return 0;
}
int Song::SetVolumeEvent(int32_t, int) {
  return 0;
}
int Song::RemoveEventAt(int32_t) {
  return 0;
}
