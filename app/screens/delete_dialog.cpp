// Deletes every event of one track from the start of measure "From" up to, not including,
// measure "To". The dialog stays open for the next range.

#include <cstdint>

#include "app/screens/range_dialog.h"
#include "app/screens/range_texts.h"
#include "app/screens/screens.h"
#include "resources/templates.h"

namespace {

void RunDelete(WindowHandle dialog) {
  const auto track =
      CheckedTrack(dialog, DELETE_TRACK_ID, {MSG_DELETE_TRACK_WRONG, CAPTION_DELETE});
  if (!track) return;
  const auto range = CheckedRange(dialog,
                                  MeasureRange(*track, ReadRangeField(dialog, DELETE_FROM_ID),
                                               ReadRangeField(dialog, DELETE_TO_ID)),
                                  1, {MSG_RANGE_WRONG, CAPTION_DELETE});
  if (!range) return;
  ApplyRangeEdit(*track, [&] { return the_song.DeleteRange(*range); });
}

void FillDeleteDialog(WindowHandle dialog) {
  SetItemNumber(dialog, DELETE_TRACK_ID, the_song.current_track);
  SetItemText(dialog, DELETE_FROM_ID, "0");
  SetItemText(dialog, DELETE_TO_ID, "0");
}

}  // namespace

int DeleteDialogProc(WindowHandle dialog, int event, int id, int) {
  return RangeDialogEvent(dialog, event, id, FillDeleteDialog, RunDelete);
}
