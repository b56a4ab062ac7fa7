// The editor's redraw with every track full across the view, as a ratio to a plain copy of
// the whole back buffer measured in the same run; the time from a press on the canvas of the
// running program to the new picture being painted; and the same on a full track with and
// without the undo history.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdint>

#include "app/shell.h"
#include "platform/ui/frame_window.h"
#include "song/song.h"
#include "song/song_history.h"
#include "view/bitmaps.h"
#include "view/geometry.h"
#include "view/mouse_edit.h"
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
