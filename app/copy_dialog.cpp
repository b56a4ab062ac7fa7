// Copies a range of one track, given as measure:step to measure:step (the end step itself
// not included), to a measure:step of a track, as many times over as asked, and reports what
// it copied in steps. The dialog stays open for the next copy.

#include <cstdint>
#include <cstdio>

#include "app/range_dialog.h"
#include "app/range_texts.h"
#include "app/screens.h"
#include "app/shell.h"
#include "resources/templates.h"
#include "song/song_history.h"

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

void RefuseCopy(WindowHandle dialog, const char* message) {
  ShowMessage(dialog, message, CAPTION_COPY);
}

void RunCopy(WindowHandle dialog) {
  const long source_track = ReadRangeField(dialog, COPY_SOURCE_TRACK_ID);
  if (!IsTrackNumber(source_track)) return RefuseCopy(dialog, MSG_COPY_FROM_TRACK);
  const long dest_track = ReadRangeField(dialog, COPY_DEST_TRACK_ID);
  if (!IsTrackNumber(dest_track)) return RefuseCopy(dialog, MSG_COPY_TO_TRACK);

  const long steps_per_measure = the_song.StepsPerMeasure();
  // The "Beat" fields are steps within the measure.
  const long from_step = ReadRangeField(dialog, COPY_FROM_STEP_ID);
  if (from_step >= steps_per_measure) return RefuseCopy(dialog, MSG_COPY_FROM_STEP);
  const long from_pos =
      ReadRangeField(dialog, COPY_FROM_MEASURE_ID) * steps_per_measure + from_step;
  const long to_step = ReadRangeField(dialog, COPY_TO_STEP_ID);
  if (to_step >= steps_per_measure) return RefuseCopy(dialog, MSG_COPY_FROM_STEP);
  const long to_pos = ReadRangeField(dialog, COPY_TO_MEASURE_ID) * steps_per_measure + to_step - 1;
  const long dest_step = ReadRangeField(dialog, COPY_DEST_STEP_ID);
  if (dest_step >= steps_per_measure) return RefuseCopy(dialog, MSG_COPY_TO_STEP);
  if (from_pos >= to_pos) return RefuseCopy(dialog, MSG_COPY_RANGE);
  const long dest_pos =
      ReadRangeField(dialog, COPY_DEST_MEASURE_ID) * steps_per_measure + dest_step;
  const long repeat = ReadRangeField(dialog, COPY_REPEAT_ID);

  CopySpec spec;
  spec.source = {static_cast<int8_t>(source_track), static_cast<int32_t>(from_pos),
                 static_cast<int32_t>(to_pos)};
  spec.dest_track = static_cast<int8_t>(dest_track);
  spec.dest_pos = static_cast<int32_t>(dest_pos);
  spec.repeat = static_cast<int32_t>(repeat);
  CopyRefusal refusal = CopyRefusal::NONE;
  // Only the destination changes; a refused copy changes nothing and keeps no step.
  BeginStep(the_song_history, the_song, StepKind::RANGE_EDIT, TrackParts(int(dest_track)));
  const int copied = the_song.CopyRange(spec, &refusal);
  CommitStep(the_song_history, the_song);
  RedrawEditingArea();

  // A count of 0 asks for no copy and is reported all the same; a copy the song refused
  // changed nothing, is not reported as done, and says why: its copies would run past the
  // last step, or the destination track has too few free entries.
  if (!copied && repeat >= 1)
    return RefuseCopy(
        dialog, refusal == CopyRefusal::PAST_LAST_STEP ? MSG_COPY_PAST_END : MSG_COPY_REFUSED);
  char report[256];
  std::snprintf(report, sizeof report, FORMAT_COPY_REPORT, static_cast<int>(source_track),
                static_cast<int>(from_pos), static_cast<int>(to_pos), static_cast<int>(dest_track),
                static_cast<int>(dest_pos), static_cast<int>(repeat));
  ShowMessage(dialog, report, CAPTION_NOTICE);
}

}  // namespace

int CopyDialogProc(WindowHandle dialog, int event, int id, int) {
  return RangeDialogEvent(dialog, event, id, FillCopyDialog, RunCopy);
}
