// Copies a range of one track, given as measure:step to measure:step (the end step itself
// not included), to a measure:step of a track, as many times over as asked, and reports what
// it copied in steps. The dialog stays open for the next copy.

#include <cstdint>
#include <cstdio>

#include "app/screens/range_dialog.h"
#include "app/screens/range_texts.h"
#include "app/screens/screens.h"
#include "resources/templates.h"

namespace {

const int COPY_ZERO_FIELDS[] = {COPY_FROM_MEASURE_ID, COPY_TO_MEASURE_ID,   COPY_FROM_STEP_ID,
                                COPY_TO_STEP_ID,      COPY_DEST_MEASURE_ID, COPY_DEST_STEP_ID,
                                COPY_REPEAT_ID};

void FillCopyDialog(WindowHandle dialog) {
  SetItemNumber(dialog, COPY_SOURCE_TRACK_ID, the_song.current_track);
  SetItemNumber(dialog, COPY_DEST_TRACK_ID, the_song.current_track);
  for (int id : COPY_ZERO_FIELDS)
    SetItemText(dialog, id, "0");
}

// The copy's refusals share one caption.
FieldRefusal CopyRefusalOf(const char* message) {
  return {message, CAPTION_COPY};
}

void RunCopy(WindowHandle dialog) {
  const auto source_track =
      CheckedTrack(dialog, COPY_SOURCE_TRACK_ID, CopyRefusalOf(MSG_COPY_FROM_TRACK));
  if (!source_track) return;
  const auto dest_track =
      CheckedTrack(dialog, COPY_DEST_TRACK_ID, CopyRefusalOf(MSG_COPY_TO_TRACK));
  if (!dest_track) return;

  const long steps_per_measure = the_song.StepsPerMeasure();
  // The "Beat" fields are steps within the measure; both source steps share one message.
  const auto from_step =
      CheckedStepInMeasure(dialog, COPY_FROM_STEP_ID, CopyRefusalOf(MSG_COPY_FROM_STEP));
  if (!from_step) return;
  const long from_pos =
      ReadRangeField(dialog, COPY_FROM_MEASURE_ID) * steps_per_measure + *from_step;
  const auto to_step =
      CheckedStepInMeasure(dialog, COPY_TO_STEP_ID, CopyRefusalOf(MSG_COPY_FROM_STEP));
  if (!to_step) return;
  const long to_pos = ReadRangeField(dialog, COPY_TO_MEASURE_ID) * steps_per_measure + *to_step - 1;
  const auto dest_step =
      CheckedStepInMeasure(dialog, COPY_DEST_STEP_ID, CopyRefusalOf(MSG_COPY_TO_STEP));
  if (!dest_step) return;
  const auto source = CheckedRange(dialog,
                                   {static_cast<int8_t>(*source_track),
                                    static_cast<int32_t>(from_pos), static_cast<int32_t>(to_pos)},
                                   2, CopyRefusalOf(MSG_COPY_RANGE));
  if (!source) return;
  const long dest_pos =
      ReadRangeField(dialog, COPY_DEST_MEASURE_ID) * steps_per_measure + *dest_step;
  const long repeat = ReadRangeField(dialog, COPY_REPEAT_ID);

  CopySpec spec;
  spec.source = *source;
  spec.dest_track = static_cast<int8_t>(*dest_track);
  spec.dest_pos = static_cast<int32_t>(dest_pos);
  spec.repeat = static_cast<int32_t>(repeat);
  CopyRefusal refusal = CopyRefusal::NONE;
  // Only the destination changes; a refused copy changes nothing and keeps no step.
  const int copied =
      ApplyRangeEdit(*dest_track, [&] { return the_song.CopyRange(spec, &refusal); });

  // A count of 0 asks for no copy and is reported all the same; a copy the song refused
  // changed nothing, is not reported as done, and says why: its copies would run past the
  // last step, or the destination track has too few free entries.
  if (!copied && repeat >= 1)
    return ShowRefusal(dialog,
                       CopyRefusalOf(refusal == CopyRefusal::PAST_LAST_STEP ? MSG_COPY_PAST_END
                                                                            : MSG_COPY_REFUSED));
  char report[256];
  std::snprintf(report, sizeof report, FORMAT_COPY_REPORT, static_cast<int>(*source_track),
                static_cast<int>(from_pos), static_cast<int>(to_pos), static_cast<int>(*dest_track),
                static_cast<int>(dest_pos), static_cast<int>(repeat));
  ShowMessage(dialog, report, CAPTION_NOTICE);
}

}  // namespace

int CopyDialogProc(WindowHandle dialog, int event, int id, int) {
  return RangeDialogEvent(dialog, event, id, FillCopyDialog, RunCopy);
}
