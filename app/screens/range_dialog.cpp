/*
 * Runs the range edit dialogs. RangeDialogEvent fills the fields on opening and hands OK to the
 * dialog's own action, which reads and checks the fields and then edits the_song through
 * ApplyRangeEdit. A failed check shows its error box and gives nothing, so the action returns
 * before an undo step is begun. The shift dialogs run one shared action and differ only in their
 * ShiftDialogKind.
 */
#include "app/screens/range_dialog.h"

#include <cstdint>

#include "app/screens/range_texts.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "resources/templates.h"
#include "song/song_history.h"

long ReadRangeField(WindowHandle dialog, int id) {
  return GetItemNumber(dialog, id, RANGE_FIELD_LIMIT);
}

// to_pos is the last step included, hence the - 1: at 16 steps per measure, measures 2 to 4 give
// 32..63. Equal measures put to_pos one below from_pos, which CheckedRange refuses even for a
// minimum of one step.
RangeSpec MeasureRange(long track, long from, long to) {
  const long steps_per_measure = the_song.StepsPerMeasure();
  return {static_cast<int8_t>(track), static_cast<int32_t>(from * steps_per_measure),
          static_cast<int32_t>(to * steps_per_measure - 1)};
}

void ShowRefusal(WindowHandle dialog, const FieldRefusal& refusal) {
  ShowMessage(dialog, refusal.message, refusal.caption);
}

std::optional<long> CheckedTrack(WindowHandle dialog, int id, const FieldRefusal& refusal) {
  const long track = ReadRangeField(dialog, id);
  if (track >= 0 && track < TRACK_COUNT) return track;
  ShowRefusal(dialog, refusal);
  return std::nullopt;
}

std::optional<long> CheckedStepInMeasure(WindowHandle dialog, int id, const FieldRefusal& refusal) {
  const long step = ReadRangeField(dialog, id);
  if (step < the_song.StepsPerMeasure()) return step;
  ShowRefusal(dialog, refusal);
  return std::nullopt;
}

// With min_steps 2, the range 32..32 is refused (33 > 32) and 32..33 passes.
std::optional<RangeSpec> CheckedRange(WindowHandle dialog, const RangeSpec& range, int min_steps,
                                      const FieldRefusal& refusal) {
  if (long(range.from_pos) + min_steps - 1 <= long(range.to_pos)) return range;
  ShowRefusal(dialog, refusal);
  return std::nullopt;
}

int ApplyRangeEdit(long track, const std::function<int()>& edit) {
  // The step must begin before the edit, so that undo can bring back what the track held. It is
  // committed whatever the edit returns.
  BeginStep(the_song_history, the_song, StepKind::RANGE_EDIT, TrackParts(int(track)));
  const int result = edit();
  CommitStep(the_song_history, the_song);
  RedrawEditingArea();
  return result;
}

int RangeDialogEvent(WindowHandle dialog, int event, int id, void (*fill)(WindowHandle dialog),
                     const std::function<void(WindowHandle dialog)>& go) {
  if (event == DLG_INIT) {
    LimitEditBoxes(dialog, RANGE_FIELD_LIMIT);
    fill(dialog);
    return 1;
  }
  if (event != DLG_COMMAND) return 0;
  if (id == ID_OK) {
    go(dialog);
    return 1;
  }
  if (id == ID_CANCEL) {
    EndDialog(dialog, 0);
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
  // Any state but a checked add button counts as subtract.
  const uint8_t direction =
      IsRadioChecked(dialog, SHIFT_ADD_ID) ? SHIFT_DIRECTION_ADD : SHIFT_DIRECTION_SUBTRACT;
  const auto track =
      CheckedTrack(dialog, SHIFT_TRACK_ID, {MSG_SHIFT_TRACK_WRONG, kind.error_caption});
  if (!track) return;
  const auto range = CheckedRange(dialog,
                                  MeasureRange(*track, ReadRangeField(dialog, SHIFT_FROM_ID),
                                               ReadRangeField(dialog, SHIFT_TO_ID)),
                                  2, {MSG_RANGE_WRONG, kind.error_caption});
  if (!range) return;
  ShiftSpec spec;
  spec.range = *range;
  spec.amount = static_cast<uint8_t>(ReadRangeField(dialog, SHIFT_AMOUNT_ID));
  spec.direction = direction;
  ApplyRangeEdit(*track, [&] { return (the_song.*kind.shift)(spec); });
  ShowMessage(dialog, kind.report, CAPTION_NOTICE);
}

}  // namespace

int ShiftDialogEvent(const ShiftDialogKind& kind, WindowHandle dialog, int event, int id) {
  // Holding kind by reference is enough, since RangeDialogEvent calls the action before it returns
  // and does not keep it.
  return RangeDialogEvent(dialog, event, id, FillShiftDialog,
                          [&kind](WindowHandle d) { RunShift(kind, d); });
}
