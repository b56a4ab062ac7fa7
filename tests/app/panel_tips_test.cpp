// What the panels tell a user without the README: a tip on every control, and the track
// buttons' marks for muted, soloed and silenced tracks, each leaving the caption whole and
// readable (this file runs at scale 1 and, in app_scaled_test, at scale 2).

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/screens/track_panel.h"
#include "player/track_mute.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"

namespace {

struct PanelTips : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    ClearTrackMutesShown();
  }
  void TearDown() override {
    ClearTrackMutesShown();
    ShellTest::TearDown();
  }
};

TEST_F(PanelTips, EveryControlOfBothPanelsHasATip) {
  const std::pair<WindowHandle, const DialogTemplate*> panels[] = {{player_panel, &PLAYER},
                                                                   {track_panel, &TRACK}};
  for (auto [panel, tpl] : panels) {
    ASSERT_NE(panel, nullptr);
    // Shown also while the main window, not the panel, is the active window.
    EXPECT_TRUE(panel->testAttribute(Qt::WA_AlwaysShowToolTips)) << tpl->name;
    // The panel's controls are its children that carry a template id (labels included).
    int controls = 0;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
      if (!w->property("control_id").isValid()) continue;
      ++controls;
      EXPECT_FALSE(w->toolTip().trimmed().isEmpty())
          << tpl->name << " control " << w->property("control_id").toInt() << " \""
          << w->metaObject()->className() << "\" has no tip";
    }
    EXPECT_EQ(controls, int(tpl->controls.size())) << tpl->name;
  }
  for (int t = 0; t < TRACK_COUNT; ++t) {
    const std::string tip = DialogItem(track_panel, TRACK_BUTTON_IDS[t])->toolTip().toStdString();
    EXPECT_NE(tip.find("左: 編集トラック / 右: ミュート / 中・Shift+右: ソロ"), std::string::npos)
        << tip;
    EXPECT_NE(tip.find((t < 8 ? "メロディトラック " : "ドラムトラック ") + std::to_string(t)),
              std::string::npos)
        << tip;
  }
}

// The caption's ink: where the button differs from itself drawn without a caption, with the
// same face, mark and state.
struct Ink {
  QImage mask;      // set where the caption is drawn (more than 40 % of its strongest pixel)
  double contrast;  // WCAG ratio of the strongest caption pixel against the face under it
  QImage picture;   // the button as shown
};

double Luminance(QRgb c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

int Distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

QImage Picture(QWidget* w) {
  return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

Ink CaptionInk(QPushButton* button) {
  const QImage with = Picture(button);
  const QString caption = button->text();
  button->setText(QString());
  const QImage bare = Picture(button);
  button->setText(caption);
  int strongest = 0;
  QPoint at;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x)
      if (const int d = Distance(with.pixel(x, y), bare.pixel(x, y)); d > strongest) {
        strongest = d;
        at = QPoint(x, y);
      }
  Ink ink{QImage(with.size(), QImage::Format_Mono), 1.0, with};
  ink.mask.fill(0);
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x)
      if (Distance(with.pixel(x, y), bare.pixel(x, y)) * 10 > strongest * 4)
        ink.mask.setPixel(x, y, 1);
  const double a = Luminance(with.pixel(at)) + 0.05, b = Luminance(bare.pixel(at)) + 0.05;
  ink.contrast = std::max(a, b) / std::min(a, b);
  return ink;
}

int InkPixels(const QImage& mask) {
  int n = 0;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x)
      n += mask.pixelIndex(x, y);
  return n;
}

int DifferentPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      n += a.pixelIndex(x, y) != b.pixelIndex(x, y);
  return n;
}

TEST_F(PanelTips, MarksLeaveTheCaptionWholeAndReadableAndDifferFromEachOther) {
  // Track 1 is not the edited track, so its button is not held down in any of the pictures.
  ASSERT_NE(the_song.current_track, 1);
  auto* button = qobject_cast<QPushButton*>(DialogItem(track_panel, TRACK_BUTTON_IDS[1]));
  auto* drum = qobject_cast<QPushButton*>(DialogItem(track_panel, TRACK_BUTTON_IDS[9]));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(drum, nullptr);
  const Ink plain = CaptionInk(button), plain_drum = CaptionInk(drum);
  ASSERT_GT(InkPixels(plain.mask), 0);

  QTest::mouseClick(button, Qt::RightButton);
  QTest::mouseClick(drum, Qt::RightButton);
  ASSERT_EQ(GetButtonMark(track_panel, TRACK_BUTTON_IDS[1]), ButtonMark::MUTED);
  const Ink muted = CaptionInk(button), muted_drum = CaptionInk(drum);

  ClearTrackMutesShown();
  QTest::mouseClick(DialogItem(track_panel, TRACK_BUTTON_IDS[5]), Qt::MiddleButton);
  ASSERT_EQ(GetButtonMark(track_panel, TRACK_BUTTON_IDS[1]), ButtonMark::SILENCED);
  ASSERT_EQ(GetButtonMark(track_panel, TRACK_BUTTON_IDS[5]), ButtonMark::SOLOED);
  const Ink silenced = CaptionInk(button);
  QTest::mouseClick(button, Qt::MiddleButton);
  ASSERT_EQ(GetButtonMark(track_panel, TRACK_BUTTON_IDS[1]), ButtonMark::SOLOED);
  const Ink soloed = CaptionInk(button);

  // Whole: a muted or silenced caption is drawn where the plain one is and nowhere else (no
  // line through it), within a tenth of its ink (two pixels at least) for the
  // edges' anti-aliasing.
  const struct {
    const char* what;
    const Ink& ink;
    const Ink& unmarked;
  } whole[] = {{"muted 1", muted, plain},
               {"muted 9", muted_drum, plain_drum},
               {"silenced 1", silenced, plain}};
  for (const auto& w : whole) {
    SCOPED_TRACE(w.what);
    EXPECT_LE(DifferentPixels(w.ink.mask, w.unmarked.mask),
              std::max(2, InkPixels(w.unmarked.mask) / 10));
  }
  // Readable: the caption stands out from its face; the silenced one less, yet plainly.
  EXPECT_GE(plain.contrast, 7.0);
  EXPECT_GE(muted.contrast, 4.5);
  EXPECT_GE(soloed.contrast, 4.5);
  EXPECT_GE(silenced.contrast, 2.0);
  EXPECT_LT(silenced.contrast, plain.contrast);
  // Told apart at a glance: each mark's picture differs from the others'.
  const QImage pictures[] = {plain.picture, muted.picture, silenced.picture, soloed.picture};
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      EXPECT_NE(pictures[i], pictures[j]) << i << " and " << j;
}

}  // namespace
