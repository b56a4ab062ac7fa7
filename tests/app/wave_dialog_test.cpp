// The wave selection dialog: its lists, each change of choice rebuilding and previewing the
// track's voice at once (heard in an offline render) and recording the wave index, the arrow
// keys applying every entry they pass, and Esc leaving it open.

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdint>
#include <vector>

#include "platform/audio/engine.h"
#include "resources/templates.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/note_preview.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/app/dialog_fixture.h"

namespace {

constexpr size_t PREVIEW_FRAMES = 2400;  // 50 ms at 48000 frames/s: within the preview

// The shell with the sound engine rendered offline instead of by an output thread, so a test
// hears exactly the frames it renders, and the generated wave table loaded.
class WaveDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    SoundShutdown();
    ASSERT_EQ(SoundInit(SoundOutput::OFFLINE), 1);
    ASSERT_EQ(LoadWaveTableFrom(MURVANE_TEST_WAVE_DAT), 1);
    the_song.InitDefaults();  // every voice built again: wave 0 and "BassDram"
  }

  static std::vector<int16_t> Render(size_t frames) {
    std::vector<int16_t> out(2 * frames);
    RenderOffline(out.data(), frames);
    return out;
  }

  static bool Silent(const std::vector<int16_t>& s) {
    for (int16_t v : s)
      if (v != 0) return false;
    return true;
  }

  // Renders until every preview has played out.
  static void RenderUntilSilent() {
    for (int i = 0; i < 400 && !Silent(Render(4800)); ++i) {
    }
  }

  // What the track sounds like now: a preview of key 36 rendered from its first frame.
  static std::vector<int16_t> PreviewSound(int track) {
    RenderUntilSilent();
    PreviewNote(36, track, 1000);
    return Render(PREVIEW_FRAMES);
  }

  // The sound of a choice made in the dialog: its own preview, from its first frame.
  static std::vector<int16_t> ChoiceSound() { return Render(PREVIEW_FRAMES); }

  static QListWidget* List(WindowHandle dlg, int id) {
    auto* l = qobject_cast<QListWidget*>(DialogItem(dlg, id));
    EXPECT_NE(l, nullptr) << id;
    return l;
  }

  static void ClickEntry(WindowHandle dlg, int id, int row) {
    RenderUntilSilent();
    ClickListRow(dlg, id, row);
  }

  static std::vector<int> WaveIndices() {
    std::vector<int> w;
    for (const Track& t : the_song.tracks)
      w.push_back(t.settings.wave_index);
    return w;
  }
};

TEST_F(WaveDialog, ListsEveryWaveAndDrumWithEachTracksChoiceSelected) {
  the_song.tracks[5].settings.wave_index = 17;
  the_song.tracks[12].settings.wave_index = 6;
  InDialog(CMD_WAVE_SELECTION, [&](WindowHandle dlg) {
    const char* const drums[] = {"BassDram",  "Snare1",   "Snare2", "Tom", "HiHatClose",
                                 "HiHatOpen", "CrashSym", "Par1",   "Par2"};
    for (int t = 0; t < 8; ++t) {
      ASSERT_EQ(ListCount(dlg, WAVE_MELODY_LIST_IDS[t]), 100);
      EXPECT_EQ(ListItemText(dlg, WAVE_MELODY_LIST_IDS[t], 0), "Wave-00");
      EXPECT_EQ(ListItemText(dlg, WAVE_MELODY_LIST_IDS[t], 7), "Wave-07");
      EXPECT_EQ(ListItemText(dlg, WAVE_MELODY_LIST_IDS[t], 42), "Wave-42");
      EXPECT_EQ(ListItemText(dlg, WAVE_MELODY_LIST_IDS[t], 99), "Wave-99");
      // Each entry's tip says what the waveform is.
      EXPECT_EQ(ListItemTip(dlg, WAVE_MELODY_LIST_IDS[t], 0), "Sine");
      EXPECT_EQ(ListItemTip(dlg, WAVE_MELODY_LIST_IDS[t], 42), "Accordion");
      EXPECT_EQ(ListItemTip(dlg, WAVE_MELODY_LIST_IDS[t], 99), "Crackle");
      EXPECT_EQ(ListGetSelection(dlg, WAVE_MELODY_LIST_IDS[t]), t == 5 ? 17 : 0);
      ASSERT_EQ(ListCount(dlg, WAVE_DRUM_LIST_IDS[t]), 9);
      for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ListItemText(dlg, WAVE_DRUM_LIST_IDS[t], i), drums[i]);
      EXPECT_EQ(ListGetSelection(dlg, WAVE_DRUM_LIST_IDS[t]), t == 4 ? 6 : 0);
    }
    EXPECT_FALSE(IsWindowEnabled(player_panel));
    EXPECT_FALSE(IsWindowEnabled(track_panel));
    QTest::keyClick(dlg, Qt::Key_Escape);
    EXPECT_EQ(ActiveModalDialog(), dlg);  // there is no cancel
    Press(dlg, WAVE_EXIT_ID);
  });
  EXPECT_FALSE(left_open);
  EXPECT_TRUE(IsWindowEnabled(player_panel));
  EXPECT_TRUE(IsWindowEnabled(track_panel));
  EXPECT_EQ(the_song.tracks[5].settings.wave_index, 17);  // opening and closing changes nothing
  EXPECT_TRUE(asked.empty());
}

TEST_F(WaveDialog, AChoiceRebuildsPreviewsAndRecordsTheTracksVoiceAtOnce) {
  const struct {
    int track, list_id, entry;
  } cases[] = {
      {3, WAVE_MELODY_LIST_IDS[3], 42},  // "Wave-42"
      {10, WAVE_DRUM_LIST_IDS[2], 2},    // "Snare2"
  };
  for (const auto& c : cases) {
    const std::vector<int16_t> before = PreviewSound(c.track);
    const std::vector<int16_t> neighbour_before = PreviewSound(c.track - 1);
    ASSERT_FALSE(Silent(before));
    std::vector<int16_t> heard, heard_back;
    std::vector<int> indices_open;
    InDialog(CMD_WAVE_SELECTION, [&](WindowHandle dlg) {
      ClickEntry(dlg, c.list_id, c.entry);
      heard = ChoiceSound();
      indices_open = WaveIndices();
      // The first entry again sounds exactly as the track did before.
      ClickEntry(dlg, c.list_id, 0);
      heard_back = ChoiceSound();
      ClickEntry(dlg, c.list_id, c.entry);
      QTest::keyClick(dlg, Qt::Key_Return);  // Enter is "Exit!"
    });
    EXPECT_FALSE(left_open);
    std::vector<int> expected(16, 0);
    expected[c.track] = c.entry;
    EXPECT_EQ(indices_open, expected) << c.track;  // recorded at once, no other track
    EXPECT_EQ(WaveIndices(), expected) << c.track;
    EXPECT_FALSE(Silent(heard)) << c.track;
    EXPECT_NE(heard, before) << c.track;
    EXPECT_EQ(heard_back, before) << c.track;
    // The new voice stays after the dialog; the neighbouring track keeps its own.
    EXPECT_EQ(PreviewSound(c.track), heard) << c.track;
    EXPECT_EQ(PreviewSound(c.track - 1), neighbour_before) << c.track;
    the_song.InitDefaults();
  }
}

TEST_F(WaveDialog, ArrowKeysApplyAndPreviewEveryEntryTheyPass) {
  const struct {
    int track, list_id;
    std::vector<Qt::Key> keys;
    std::vector<int> passed;
  } cases[] = {
      {0,
       WAVE_MELODY_LIST_IDS[0],
       {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up},
       {1, 2, 3, 2}},
      {15, WAVE_DRUM_LIST_IDS[7], {Qt::Key_Down, Qt::Key_Down}, {1, 2}},
  };
  for (const auto& c : cases) {
    std::vector<int> recorded;
    std::vector<std::vector<int16_t>> sounds;
    InDialog(CMD_WAVE_SELECTION, [&](WindowHandle dlg) {
      QListWidget* l = List(dlg, c.list_id);
      ASSERT_NE(l, nullptr);
      l->setFocus();
      for (Qt::Key k : c.keys) {
        RenderUntilSilent();
        QTest::keyClick(l, k);
        sounds.push_back(ChoiceSound());
        recorded.push_back(the_song.tracks[c.track].settings.wave_index);
      }
      Press(dlg, WAVE_EXIT_ID);
    });
    EXPECT_FALSE(left_open);
    EXPECT_EQ(recorded, c.passed) << c.track;
    for (size_t i = 0; i < sounds.size(); ++i)
      EXPECT_FALSE(Silent(sounds[i])) << c.track << " entry " << c.passed[i];
    EXPECT_NE(sounds[0], sounds[1]) << c.track;  // each entry with its own voice
  }
}

TEST_F(WaveDialog, AListsScrollArrowsAndWheelChooseTheEntryTheyBringIntoView) {
  std::vector<int> recorded;
  std::vector<std::vector<int16_t>> sounds;
  InDialog(CMD_WAVE_SELECTION, [&](WindowHandle dlg) {
    QListWidget* l = List(dlg, WAVE_MELODY_LIST_IDS[2]);
    ASSERT_NE(l, nullptr);
    auto shown = [&] {
      sounds.push_back(ChoiceSound());
      recorded.push_back(the_song.tracks[2].settings.wave_index);
    };
    for (int i = 0; i < 2; ++i) {
      RenderUntilSilent();
      l->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      shown();
    }
    RenderUntilSilent();
    l->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    shown();
    RenderUntilSilent();
    const QPoint centre = l->viewport()->rect().center();
    QWheelEvent wheel(centre, l->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(l->viewport(), &wheel);
    shown();
    EXPECT_EQ(ListGetSelection(dlg, WAVE_MELODY_LIST_IDS[2]), recorded.back());
    Press(dlg, WAVE_EXIT_ID);
  });
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(recorded[0], 1);
  EXPECT_EQ(recorded[1], 2);
  EXPECT_EQ(recorded[2], 1);
  EXPECT_GT(recorded[3], 1);  // the wheel moves on by whatever rows the platform scrolls
  for (size_t i = 0; i < sounds.size(); ++i)
    EXPECT_FALSE(Silent(sounds[i])) << "choice " << i;  // each one previewed
}

}  // namespace
