#pragma once
// What the five range edit dialogs share: their fields, their opening and closing (only the
// player panel is disabled while one is open; the track panel stays usable), and the one
// algorithm of the three shift dialogs (pan, key, volume).

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/ui/window_system.h"
#include "song/song.h"

// Range edit fields hold three characters.
constexpr int RANGE_FIELD_LIMIT = 4;

// A field read like atol from its first three characters.
long ReadRangeField(WindowHandle dialog, int id);
// The steps of `track` from the start of measure `from` up to, not including, measure `to`.
RangeSpec MeasureRange(long track, long from, long to);

// Why "Go!" changed nothing: the text and caption of the error box the dialog shows.
struct FieldRefusal {
  const char* message;
  const char* caption;
};
void ShowRefusal(WindowHandle dialog, const FieldRefusal& refusal);

// The checks the five make on their fields, in the order each dialog lists them. Each reads
// its field (or fields) and gives the value, or shows `refusal` and gives nothing.
// A track field: 0 to 15.
std::optional<long> CheckedTrack(WindowHandle dialog, int id, const FieldRefusal& refusal);
// A step within a measure ("Beat"): below the song's steps per measure.
std::optional<long> CheckedStepInMeasure(WindowHandle dialog, int id, const FieldRefusal& refusal);
// A range of at least `min_steps` steps (from_pos + min_steps - 1 <= to_pos): the delete
// takes a single step, the copy and the shifts at least two.
std::optional<RangeSpec> CheckedRange(WindowHandle dialog, const RangeSpec& range, int min_steps,
                                      const FieldRefusal& refusal);

// Runs `edit` on the song as one undo step of `track`, then redraws the editing area; gives
// what the edit gave.
int ApplyRangeEdit(long track, const std::function<int()>& edit);

// The shift dialogs' directions, as ShiftSpec::direction takes them.
constexpr uint8_t SHIFT_DIRECTION_ADD = 0;       // "↑"
constexpr uint8_t SHIFT_DIRECTION_SUBTRACT = 1;  // "↓"

// The procedure the five share: on opening `fill` writes the fields and the player panel is
// disabled; "Go!" (and Enter) runs `go` and the dialog stays open; "Exit!" (and Esc) ends it
// and enables the player panel again.
int RangeDialogEvent(WindowHandle dialog, int event, int id, void (*fill)(WindowHandle dialog),
                     const std::function<void(WindowHandle dialog)>& go);

// One shift dialog: the caption of its error boxes, the song's operation and its report.
struct ShiftDialogKind {
  const char* error_caption;
  int (Song::*shift)(const ShiftSpec& spec);
  const char* report;
};

// The procedure of a shift dialog of that kind.
int ShiftDialogEvent(const ShiftDialogKind& kind, WindowHandle dialog, int event, int id);
