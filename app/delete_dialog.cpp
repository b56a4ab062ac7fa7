// Deletes every event of one track from the start of measure "From" up to, not including,
// measure "To". The dialog stays open for the next range.

#include <cstdint>

#include "app/range_dialog.h"
#include "app/range_texts.h"
#include "app/screens.h"
#include "app/shell.h"
#include "resources/templates.h"

namespace {

void RunDelete(WindowHandle dialog) {
  const long track = ReadRangeField(dialog, DELETE_TRACK_ID);
  if (!IsTrackNumber(track)) {
    ShowMessage(dialog, MSG_DELETE_TRACK_WRONG, CAPTION_DELETE);
    return;
  }
  SongSettings s;
  the_song.GetSettings(s);
  const long steps_per_measure = s.beats_per_bar * s.steps_per_beat;
  const long from = ReadRangeField(dialog, DELETE_FROM_ID);
  const long to = ReadRangeField(dialog, DELETE_TO_ID);
  if (from >= to) {
    ShowMessage(dialog, MSG_RANGE_WRONG, CAPTION_DELETE);
    return;
  }
  const RangeSpec range = {static_cast<int8_t>(track),
                           static_cast<int32_t>(from * steps_per_measure),
                           static_cast<int32_t>(to * steps_per_measure - 1)};
  the_song.DeleteRange(range);
  RedrawEditingArea();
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
