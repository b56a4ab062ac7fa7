/*
 * Runs the dialogs that edit a range of measures on a track, and carries out the shift ones.
 * RangeDialogEvent handles the events and leaves the filling and the work to the two callbacks it
 * is given. For a shift, RunShift reads the fields, turns measures into steps, and only after both
 * checks changes the_song inside one history step. A refused field therefore leaves the song and
 * its history untouched.
 */
#include "app/range_dialog.h"

#include <cstdint>

#include "app/range_texts.h"
#include "app/shell.h"
#include "resources/templates.h"
#include "song/song_history.h"

long ReadRangeField(WindowHandle dialog, int id) {
  return GetItemNumber(dialog, id, RANGE_FIELD_LIMIT);
}

bool IsTrackNumber(long track) {
  return track >= 0 && track < TRACK_COUNT;
}

// The track is narrowed to eight bits, so it must have passed IsTrackNumber. With 16 steps per
// measure, from 1 to 3 gives steps 16 to 47, while from 2 to 2 gives 32 to 31, an end before its
// start.
RangeSpec MeasureRange(long track, long from, long to) {
  const long steps_per_measure = the_song.StepsPerMeasure();
  return {static_cast<int8_t>(track), static_cast<int32_t>(from * steps_per_measure),
          static_cast<int32_t>(to * steps_per_measure - 1)};
}

int RangeDialogEvent(WindowHandle dialog, int event, int id, void (*fill)(WindowHandle dialog),
                     const std::function<void(WindowHandle dialog)>& go) {
  if (event == DLG_INIT) {
    LimitEditBoxes(dialog, RANGE_FIELD_LIMIT);
    fill(dialog);
    EnableWindow(player_panel, false);
    return 1;
  }
  if (event != DLG_COMMAND) return 0;
  if (id == ID_OK) {
    go(dialog);
    return 1;
  }
  if (id == ID_CANCEL) {
    EndDialog(dialog, 0);
    EnableWindow(player_panel, true);
    return 1;
  }
  return 0;
}

namespace {

void FillShiftDialog(WindowHandle dialog) {
  CheckRadio(dialog, SHIFT_ADD_ID, true);
  SetItemNumber(dialog, SHIFT_TRACK_ID, the_song.current_track);
  SetItemText(dialog, SHIFT_FROM_ID, "0");
  SetItemText(dialog, SHIFT_TO_ID, "0");
  SetItemText(dialog, SHIFT_AMOUNT_ID, "0");
}

// "Go!": checks the fields, shifts the range (measure "From" up to, not including, measure
// "To") and reports. The amount keeps its low eight bits, so 300 shifts by 44.
void RunShift(const ShiftDialogKind& kind, WindowHandle dialog) {
  const uint8_t direction =
      IsRadioChecked(dialog, SHIFT_ADD_ID) ? SHIFT_DIRECTION_ADD : SHIFT_DIRECTION_SUBTRACT;
  const long track = ReadRangeField(dialog, SHIFT_TRACK_ID);
  if (!IsTrackNumber(track)) {
    ShowMessage(dialog, MSG_SHIFT_TRACK_WRONG, kind.error_caption);
    return;
  }
  const RangeSpec range = MeasureRange(track, ReadRangeField(dialog, SHIFT_FROM_ID),
                                       ReadRangeField(dialog, SHIFT_TO_ID));
  const auto amount = static_cast<uint8_t>(ReadRangeField(dialog, SHIFT_AMOUNT_ID));
  // The zeros the dialog opens with give 0 to -1, so they are refused until a range is entered.
  if (range.from_pos >= range.to_pos) {
    ShowMessage(dialog, MSG_RANGE_WRONG, kind.error_caption);
    return;
  }
  ShiftSpec spec;
  spec.range = range;
  spec.amount = amount;
  spec.direction = direction;
  BeginStep(the_song_history, the_song, StepKind::RANGE_EDIT, TrackParts(int(track)));
  (the_song.*kind.shift)(spec);
  CommitStep(the_song_history, the_song);
  RedrawEditingArea();
  ShowMessage(dialog, kind.report, CAPTION_NOTICE);
}

}  // namespace

int ShiftDialogEvent(const ShiftDialogKind& kind, WindowHandle dialog, int event, int id) {
  // The lambda can hold kind by reference because RangeDialogEvent calls it, if at all, before
  // returning.
  return RangeDialogEvent(dialog, event, id, FillShiftDialog,
                          [&kind](WindowHandle d) { RunShift(kind, d); });
}
