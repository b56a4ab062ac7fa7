// Linked into every test program: a song change while the step clock runs aborts the test
// instead of being refused quietly, so no path that breaks the playback rule can pass.

#include "song/playback_guard.h"

namespace {

[[maybe_unused]] const bool unsafe_changes_abort = [] {
  SetUnsafeSongChangeAborts(true);
  return true;
}();

}  // namespace
