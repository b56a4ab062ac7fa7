#include "view/play_mark.h"

#include <algorithm>
#include <optional>

#include "platform/ui/surface.h"
#include "song/song.h"
#include "view/bitmaps.h"
#include "view/geometry.h"
#include "view/redraw.h"
#include "view/scroll.h"
#include "view/view_windows.h"

namespace {

PlayMarkColours mark_colours;
// The marked column as it is painted: the back buffer's column with the mark laid over it.
Surface* marked_column = nullptr;
std::optional<int64_t> heard_step;  // the song's step being heard; none when not playing

// The column at x `x`, cut at the right edge of the view.
SpriteRect ColumnAt(int x) {
  return {x, 0, std::min(x + STEP_WIDTH, VIEW_WIDTH), VIEW_HEIGHT};
}

void InvalidateColumn(int x) {
  if (x >= 0) InvalidateView(ColumnAt(x));
}

}  // namespace

void SetPlayMarkColours(PlayMarkColours colours) {
  mark_colours = colours;
  InvalidateColumn(PlayMarkColumnX());
}

void MovePlayMark(int measure, int step) {
  const int was = PlayMarkColumnX();
  heard_step = int64_t(measure) * the_song.StepsPerMeasure() + step;
  const int now = PlayMarkColumnX();
  if (now == was) return;
  InvalidateColumn(was);
  InvalidateColumn(now);
}

void ClearPlayMark() {
  const int was = PlayMarkColumnX();
  heard_step.reset();
  InvalidateColumn(was);
  // Made again by the next play's first paint; none is left at shutdown.
  DeleteSurface(marked_column);
  marked_column = nullptr;
}

int PlayMarkColumnX() {
  if (!heard_step) return -1;
  const int64_t first_step = int64_t(ScrollGet().measure) * the_song.StepsPerMeasure();
  const int64_t column = *heard_step - first_step;
  if (column < 0 || column >= VISIBLE_STEPS) return -1;
  return int(StepX(*heard_step, first_step));
}

void PresentEditor(QPainter& painter) {
  PresentBackBuffer(painter);
  const int x = PlayMarkColumnX();
  if (x < 0) return;
  if (!marked_column) marked_column = CreateSurface(STEP_WIDTH, VIEW_HEIGHT);
  // The part of the last column outside the view is never shown.
  CopySurfaceRect(marked_column, 0, 0, back_buffer, x, 0, x + STEP_WIDTH, VIEW_HEIGHT);
  AverageSurfaceRect(marked_column, 0, 0, STEP_WIDTH, VIEW_HEIGHT, mark_colours.band);
  FillSurfaceRect(marked_column, 0, 0, 1, VIEW_HEIGHT, mark_colours.edge);
  FillSurfaceRect(marked_column, STEP_WIDTH - 1, 0, STEP_WIDTH, VIEW_HEIGHT, mark_colours.edge);
  PresentSurface(marked_column, painter, x, 0);
}
