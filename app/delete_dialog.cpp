// Deletes every event of one track from the start of measure "From" up to, not including,
// measure "To". The dialog stays open for the next range.

#include <cstdint>

#include "app/range_dialog.h"
#include "app/range_texts.h"
#include "app/screens.h"
#include "app/shell.h"
#include "resources/templates.h"
#include "song/song_history.h"

namespace {

void RunDelete(WindowHandle dialog) {
  const long track = ReadRangeField(dialog, DELETE_TRACK_ID);
  if (!IsTrackNumber(track)) {
    ShowMessage(dialog, MSG_DELETE_TRACK_WRONG, CAPTION_DELETE);
    return;
  }
  const long from = ReadRangeField(dialog, DELETE_FROM_ID);
  const long to = ReadRangeField(dialog, DELETE_TO_ID);
  if (from >= to) {
    ShowMessage(dialog, MSG_RANGE_WRONG, CAPTION_DELETE);
    return;
  }
  BeginStep(the_song_history, the_song, StepKind::RANGE_EDIT, TrackParts(int(track)));
  the_song.DeleteRange(MeasureRange(track, from, to));
  CommitStep(the_song_history, the_song);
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
