// Range edits on any track. (Being written.)
#include "song/song.h"

int Song::DeleteRange(const RangeSpec&) {
  return 0;
}
int Song::CopyRange(const CopySpec&) {
  return 0;
}
int Song::ShiftPan(const ShiftSpec&) {
  return 0;
}
int Song::ShiftKey(const ShiftSpec&) {
  return 0;
}
int Song::ShiftVolume(const ShiftSpec&) {
  return 0;
}
