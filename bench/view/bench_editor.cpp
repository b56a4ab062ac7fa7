// The editor's redraw with every track full across the view, as a ratio to a plain copy of
// the whole back buffer measured in the same run; the time from a press on the canvas of the
// running program to the new picture being painted; and the same on a full track with and
// without the undo history; and one move of the play-position mark, until the canvas has
// painted it, against a full RedrawEditor and against a redraw painted as a page turn is.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdint>

#include "app/main_window.h"
#include "app/screens/windows.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "song/song.h"
#include "song/song_history.h"
#include "view/bitmaps.h"
#include "view/geometry.h"
#include "view/mouse_edit.h"
#include "view/play_mark.h"
#include "view/redraw.h"
#include "view/scroll.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every track of the song gets a note on each of the 40 visible steps, in rows of the view,
// with lengths 1 to 4 (each note shortened by the next one) and a pan and volume change each.
void FillVisibleSteps() {
  const int8_t edited = the_song.current_track;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    the_song.current_track = int8_t(t);
    for (int step = 0; step < 40; ++step) {
      const int key = 24 + (step * 5 + t * 3) % 24;
      for (int n = 0; n <= step % 4; ++n)
        the_song.PlaceNote(step, key);
      the_song.SetPanEvent(step, (step + t) % 13);
      the_song.SetVolumeEvent(step, (step * 37 + t) % 255);
    }
  }
  the_song.current_track = edited;
}

double SecondsOfCopies(int64_t n) {
  static Surface* copy = CreateSurface(VIEW_WIDTH, VIEW_HEIGHT);
  const auto start = Clock::now();
  for (int64_t i = 0; i < n; ++i) {
    CopySurfaceRect(copy, 0, 0, back_buffer, 0, 0, VIEW_WIDTH, VIEW_HEIGHT);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_CopyWholeBackBuffer(benchmark::State& state) {
  for (auto _ : state)
    SecondsOfCopies(1);
}
BENCHMARK(BM_CopyWholeBackBuffer)->Unit(benchmark::kMicrosecond);

// Edited track 0 shows the eight melody tracks, edited track 8 the eight drum tracks.
void BM_RedrawEditorFullView(benchmark::State& state) {
  the_song.current_track = int8_t(state.range(0));
  int64_t n = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    RedrawEditor();
    benchmark::ClobberMemory();
    ++n;
  }
  const double redraw = std::chrono::duration<double>(Clock::now() - start).count();
  state.counters["x_plain_copy"] = redraw / SecondsOfCopies(n);
  the_song.current_track = 0;
}
BENCHMARK(BM_RedrawEditorFullView)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// One press placing a note at `at` and one taking it away again, alternately, each until the
// canvas has painted the new picture.
void PressesUntilPainted(benchmark::State& state, QPoint at) {
  QWidget* canvas = FrameCanvas(main_window);
  PaintCounter counter;
  canvas->installEventFilter(&counter);
  QCoreApplication::processEvents();
  bool place = true;
  for (auto _ : state) {
    const int before = counter.paints;
    QTest::mouseClick(canvas, place ? Qt::LeftButton : Qt::RightButton, {}, at);
    place = !place;
    for (int spins = 0; counter.paints == before; ++spins) {
      QCoreApplication::processEvents();
      if (spins > 100000) {
        state.SkipWithError("the canvas did not paint");
        break;
      }
    }
  }
  canvas->removeEventFilter(&counter);
}

// Spins the event loop until the canvas has painted once more than `before`; false if it never
// does.
bool SpinUntilPainted(const PaintCounter& counter, int before) {
  for (int spins = 0; counter.paints == before; ++spins) {
    QCoreApplication::processEvents();
    if (spins > 100000) return false;
  }
  return true;
}

double SecondsOfRedraws(int64_t n) {
  const auto start = Clock::now();
  for (int64_t i = 0; i < n; ++i) {
    RedrawEditor();
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The whole editing area redrawn and painted, as after an edit or a page turn.
double SecondsOfPaintedRedraws(int64_t n, const PaintCounter& counter) {
  const auto start = Clock::now();
  for (int64_t i = 0; i < n; ++i) {
    const int before = counter.paints;
    RedrawEditingArea();
    if (!SpinUntilPainted(counter, before)) return 0;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The work of one move itself: the mark moved and the two columns it leaves and enters painted
// (back buffer and mark) into an image as the canvas's paint does, without the window system's
// round trip that every paint of the canvas costs.
void BM_PlayMarkMove(benchmark::State& state) {
  QImage target(VIEW_WIDTH, VIEW_HEIGHT, QImage::Format_RGB32);
  play_state.playing = 1;
  int step = 11;
  int64_t n = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    MovePlayMark(0, step);
    QPainter painter(&target);
    painter.setClipRect(QRect(GRID_LEFT + STEP_WIDTH * 10, 0, 2 * STEP_WIDTH, VIEW_HEIGHT));
    PresentEditor(painter);
    step = step == 11 ? 10 : 11;
    ++n;
  }
  const double moves = std::chrono::duration<double>(Clock::now() - start).count();
  ClearPlayMark();
  play_state.playing = 0;
  QCoreApplication::processEvents();
  state.counters["x_redraw_editor"] = moves / SecondsOfRedraws(n);
}
BENCHMARK(BM_PlayMarkMove)->Unit(benchmark::kMicrosecond);

// The mark moving between two steps of the full view, each move until painted (the two
// columns it leaves and enters).
void BM_PlayMarkMoveToPresentedPicture(benchmark::State& state) {
  QWidget* canvas = FrameCanvas(main_window);
  PaintCounter counter;
  canvas->installEventFilter(&counter);
  play_state.playing = 1;
  MovePlayMark(0, 10);
  QCoreApplication::processEvents();
  int step = 11;
  int64_t n = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    const int before = counter.paints;
    MovePlayMark(0, step);
    step = step == 11 ? 10 : 11;
    if (!SpinUntilPainted(counter, before)) {
      state.SkipWithError("the canvas did not paint");
      break;
    }
    ++n;
  }
  const double moves = std::chrono::duration<double>(Clock::now() - start).count();
  ClearPlayMark();
  play_state.playing = 0;
  QCoreApplication::processEvents();
  state.counters["x_redraw_editor"] = moves / SecondsOfRedraws(n);
  state.counters["x_painted_redraw"] = moves / SecondsOfPaintedRedraws(n, counter);
  canvas->removeEventFilter(&counter);
}
BENCHMARK(BM_PlayMarkMoveToPresentedPicture)->Unit(benchmark::kMicrosecond);

void BM_PressToPresentedPicture(benchmark::State& state) {
  PressesUntilPainted(state, QPoint(600, 150));
}
BENCHMARK(BM_PressToPresentedPicture)->Unit(benchmark::kMicrosecond);

// The same presses on a full track: 9999 events, one free entry for the note a press places.
// Arg 0: the presses keep no history; 1: each is an undoable step, as in the program.
constexpr int FULL_TRACK_PRESS_STEP = (600 - GRID_LEFT) / STEP_WIDTH;

void FillEditedTrackButThePressedStep() {
  the_song.current_track = 0;
  the_song.DeleteRange({0, 0, INT32_MAX});
  for (int pos = 0; pos < DEFAULT_NOTE_CAPACITY; ++pos) {
    if (pos != FULL_TRACK_PRESS_STEP) the_song.PlaceNote(pos, 24 + pos % 24);
  }
}

void BM_PressOnFullTrackToPresentedPicture(benchmark::State& state) {
  FillEditedTrackButThePressedStep();
  int events = 0;
  for (const NoteEvent* e = the_song.tracks[0].head; e; e = e->next)
    ++events;
  state.counters["events"] = events;
  ClearHistory(the_song_history);
  RecordPressesIn(state.range(0) ? &the_song_history : nullptr);
  PressesUntilPainted(state, QPoint(600, 150));
  state.counters["steps_kept"] = double(the_song_history.steps.size());
  RecordPressesIn(&the_song_history);
  ClearHistory(the_song_history);
}
BENCHMARK(BM_PressOnFullTrackToPresentedPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  if (!StartMurvane()) return 1;
  FillVisibleSteps();
  RedrawEditor();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CloseMurvane();
  return 0;
}
