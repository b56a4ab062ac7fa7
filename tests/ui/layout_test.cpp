// The layout of every panel and dialog as built with the Japanese dialog font: texts fit their
// controls (every list entry the dialogs fill too), controls keep clear of each other and of
// the window's edges, group boxes frame what they hold, and the two panels sit inside the
// editor above its scroll bar. ui_scaled_test runs it again on a screen of scale 2.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/settings_dialog.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/window_system.h"
#include "resources/templates.h"
#include "sound/drum_voice.h"

namespace {

// Clear space kept between a text and anything beside it, and inside a group's frame lines.
constexpr int TEXT_GAP = 2;
constexpr int GAP = 1;
// Clear space between any control and the edge of its window.
constexpr int EDGE_MARGIN = 4;
// Room a window manager takes around a panel: a title bar and a thin border on each side (the
// openbox theme here uses 20 px and 1 px).
constexpr int TITLE_BAR = 24;
constexpr int BORDER = 1;
// A group's top line shows at least this much on each side of its title.
constexpr int TITLE_LINE_SHOWN = 3;

std::string Name(const QWidget* w) {
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
  return std::string(w->metaObject()->className()) + " \"" + text.toStdString() + "\" id " +
         std::to_string(w->property("control_id").toInt());
}

std::string Where(const QRect& r) {
  return QStringLiteral("(%1,%2 %3x%4)")
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height())
      .toStdString();
}

// Where the frame line and the title of a group box are drawn, in the group box's coordinates.
QStyleOptionGroupBox GroupOption(const QGroupBox* g) {
  QStyleOptionGroupBox opt;
  opt.initFrom(g);
  opt.text = g->title();
  opt.lineWidth = 1;
  opt.textAlignment = g->alignment();
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  return opt;
}
QRect GroupFrame(const QGroupBox* g) {
  const QStyleOptionGroupBox opt = GroupOption(g);
  return g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, g);
}
QRect GroupTitle(const QGroupBox* g) {
  const QStyleOptionGroupBox opt = GroupOption(g);
  return g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
}

// How many px of a group box's top line show left and right of its title, as it is drawn.
std::pair<int, int> TopLineShown(QGroupBox* g) {
  const QImage picture = g->grab().toImage();
  const qreal scale = picture.devicePixelRatio();
  const QRect frame = GroupFrame(g), title = GroupTitle(g);
  auto device = [scale](int px) { return int(px * scale); };
  // The colour of the frame's lines, from the middle of its left line.
  const QRgb line = picture.pixel(device(frame.left()), device(frame.center().y()));
  auto shown = [&](int from, int to) {  // logical px from..to-1 of the top line
    int count = 0;
    for (int x = device(from); x < device(to); ++x)
      count += picture.pixel(x, device(frame.top())) == line;
    return int(count / scale);
  };
  return {shown(frame.left(), title.left()), shown(title.right() + 1, frame.right() + 1)};
}

// Where a static text's letters are drawn within its parent: from the label's top left, one
// line of the label's font.
QRect InkRect(const QLabel* l) {
  const QFontMetrics fm(l->font());
  const QRect ink = fm.tightBoundingRect(l->text());
  const QPoint origin = l->mapToParent(l->contentsRect().topLeft()) + QPoint(0, fm.ascent());
  return ink.translated(origin);
}

// The rectangle a control occupies: a static text its letters, every other control itself.
QRect Occupied(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return InkRect(l);
  return w->geometry();
}

// The room a button leaves for its text.
QRect ButtonTextRoom(const QAbstractButton* b) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  if (qobject_cast<const QRadioButton*>(b))
    return b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
  if (qobject_cast<const QCheckBox*>(b))
    return b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b);
  return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
}

std::vector<QWidget*> Controls(QWidget* dialog) {
  const QList<QWidget*> list = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  return {list.begin(), list.end()};
}

// Every way the dialog's layout fails, one line each.
std::vector<std::string> LayoutFaults(QWidget* dialog) {
  std::vector<std::string> faults;
  auto fault = [&](const std::string& s) { faults.push_back(s); };
  const std::vector<QWidget*> controls = Controls(dialog);

  for (QWidget* w : controls) {
    const QFontMetrics fm(w->font());
    if (auto* l = qobject_cast<QLabel*>(w)) {
      const QRect box = l->geometry();
      if (fm.horizontalAdvance(l->text()) > box.width() || fm.height() > box.height())
        fault(Name(w) + " text is cut: needs " + std::to_string(fm.horizontalAdvance(l->text())) +
              "x" + std::to_string(fm.height()) + ", has " + Where(box));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      // The text, centred, keeps a pixel clear of the button's frame on each side.
      const QRect room = ButtonTextRoom(b);
      const QRect ink = fm.tightBoundingRect(b->text());
      if (ink.width() + 2 > room.width() || ink.height() + 2 > room.height())
        fault(Name(w) + " text is cut: needs " + std::to_string(fm.horizontalAdvance(b->text())) +
              "x" + std::to_string(fm.height()) + ", has " + Where(room));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      const QRect frame = GroupFrame(g), title = GroupTitle(g);
      if (title.width() < fm.horizontalAdvance(g->title())) fault(Name(w) + " title is cut");
      if (title.left() <= frame.left() || title.right() >= frame.right() ||
          title.top() > frame.top() || title.bottom() < frame.top())
        fault(Name(w) + " title " + Where(title) + " is not on its frame's top line " +
              Where(frame));
      // As drawn: the top line shows on both sides of the title.
      const auto [left, right] = TopLineShown(g);
      if (left < TITLE_LINE_SHOWN || right < TITLE_LINE_SHOWN)
        fault(Name(w) + " top line shows " + std::to_string(left) + " px left and " +
              std::to_string(right) + " px right of the title, not " +
              std::to_string(TITLE_LINE_SHOWN));
    }
    const QRect inside =
        dialog->rect().adjusted(EDGE_MARGIN, EDGE_MARGIN, -EDGE_MARGIN, -EDGE_MARGIN);
    if (!inside.contains(Occupied(w)))
      fault(Name(w) + " " + Where(Occupied(w)) + " is not " + std::to_string(EDGE_MARGIN) +
            " px inside the window " + Where(dialog->rect()));
  }

  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t j = i + 1; j < controls.size(); ++j) {
      QWidget* a = controls[i];
      QWidget* b = controls[j];
      auto* ga = qobject_cast<QGroupBox*>(a);
      auto* gb = qobject_cast<QGroupBox*>(b);
      if (ga && gb) {
        if (a->geometry().intersects(b->geometry()))
          fault(Name(a) + " and " + Name(b) + " overlap");
        continue;
      }
      if (ga || gb) {
        QGroupBox* g = ga ? ga : gb;
        QWidget* other = ga ? b : a;
        const QRect r = Occupied(other);
        if (!r.intersects(g->geometry().adjusted(-GAP, -GAP, GAP, GAP))) continue;
        // Inside: below the title and clear of the frame lines.
        const QRect frame = GroupFrame(g).translated(g->pos());
        const QRect title = GroupTitle(g).translated(g->pos());
        const QRect room = frame.adjusted(GAP + 1, qMax(GAP + 1, title.bottom() + 1 - frame.top()),
                                          -GAP - 1, -GAP - 1);
        if (!room.contains(r))
          fault(Name(other) + " " + Where(r) + " crosses the frame or title of " + Name(g) + " " +
                Where(frame));
        continue;
      }
      // Controls may meet, as the rows of a table do; a text keeps clear of its neighbours.
      const int gap = (qobject_cast<QLabel*>(a) || qobject_cast<QLabel*>(b)) ? TEXT_GAP : 0;
      if (Occupied(a).adjusted(-gap, -gap, gap, gap).intersects(Occupied(b)))
        fault(Name(a) + " " + Where(Occupied(a)) + " touches " + Name(b) + " " +
              Where(Occupied(b)));
    }
  }
  return faults;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines)
    s += "\n  " + l;
  return s;
}

TEST(Layout, EveryTemplateHoldsWithTheDialogFont) {
  for (const DialogTemplate* tpl : AllDialogTemplates()) {
    WindowHandle d = CreateModelessDialog(*tpl, nullptr, nullptr);
    EXPECT_TRUE(LayoutFaults(d).empty()) << tpl->name << Joined(LayoutFaults(d));
    DestroyDialog(d);
  }
}

// In every template the widget under the centre of each control is that control (or a part of
// it, such as a list's viewport), so a click on it reaches it: no group box or neighbour lies
// over it. At a group box's own centre lies the group or one of the controls it frames.
TEST(Layout, EachControlIsWhatLiesUnderItsCentre) {
  for (const DialogTemplate* tpl : AllDialogTemplates()) {
    WindowHandle d = CreateModelessDialog(*tpl, nullptr, nullptr);
    d->show();
    const std::vector<QWidget*> controls = Controls(d);
    ASSERT_EQ(controls.size(), tpl->controls.size()) << tpl->name;
    for (QWidget* w : controls) {
      const QPoint centre = w->geometry().center();
      QWidget* hit = d->childAt(centre);
      while (hit && hit->parentWidget() != d)
        hit = hit->parentWidget();  // the control that holds the part hit
      if (qobject_cast<QGroupBox*>(w)) {
        EXPECT_TRUE(hit == w || (hit && w->geometry().contains(hit->geometry())))
            << tpl->name << ": " << (hit ? Name(hit) : "nothing") << " lies over the centre of "
            << Name(w);
        continue;
      }
      EXPECT_EQ(hit, w) << tpl->name << ": " << (hit ? Name(hit) : "nothing")
                        << " lies over the centre of " << Name(w) << " " << Where(w->geometry());
    }
    DestroyDialog(d);
  }
}

// A number box shows a whole number at the font's full width: every box a "0", and the track
// panel's Wait box the song's first wait.
TEST(Layout, NumberBoxesShowTheirNumbersWhole) {
  for (const DialogTemplate* tpl : AllDialogTemplates()) {
    WindowHandle d = CreateModelessDialog(*tpl, nullptr, nullptr);
    for (const ControlTemplate& c : tpl->controls) {
      if (c.kind != ControlKind::EDIT) continue;
      const std::string text = tpl == &TRACK && c.id == 1004 ? "128" : "0";
      SetItemText(d, c.id, text);
      auto* e = qobject_cast<QLineEdit*>(DialogItem(d, c.id));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->font().stretch(), 100) << tpl->name << " " << c.id << " condenses " << text;
      EXPECT_LE(QFontMetrics(e->font()).horizontalAdvance(QString::fromStdString(text)),
                e->contentsRect().width() - 4)
          << tpl->name << " " << c.id;
    }
    DestroyDialog(d);
  }
}

// A list shows whole rows only, each a line high with room to spare.
TEST(Layout, ListsShowWholeRows) {
  for (const DialogTemplate* tpl : AllDialogTemplates()) {
    WindowHandle d = CreateModelessDialog(*tpl, nullptr, nullptr);
    for (const ControlTemplate& c : tpl->controls) {
      if (c.kind != ControlKind::LIST_BOX) continue;
      for (const char* text :
           {"4拍:4分割", "Wave-99", "BassDram", "Snare2", "3拍:3分割", "Wave-00"})
        ListAddString(d, c.id, text);
      auto* l = qobject_cast<QListWidget*>(DialogItem(d, c.id));
      ASSERT_NE(l, nullptr);
      const int row = l->visualItemRect(l->item(0)).height();
      const int view = l->height() - 2 * l->frameWidth();
      EXPECT_GE(row, l->fontMetrics().height() + 2) << tpl->name << " " << c.id;
      EXPECT_EQ(view % row, 0) << tpl->name << " " << c.id << ": rows of " << row << " in " << view;
    }
    DestroyDialog(d);
  }
}

// Every entry the dialogs put in a list: the grid choices, the waves and the drum samples.
std::vector<QString> ListEntries() {
  std::vector<QString> entries;
  for (const GridChoice& g : grid_choices)
    entries.push_back(QString::fromUtf8(g.label));
  for (int i = 0; i < 100; ++i)
    entries.push_back(QStringLiteral("Wave-%1").arg(i, 2, 10, QLatin1Char('0')));
  for (const char* name : drum_names)
    entries.push_back(QString::fromUtf8(name));
  return entries;
}

// Every entry shows whole in every list, in the font its row is drawn with (condensed where
// needed), between the text margins the style leaves in a row, to the fraction of a px a row
// lays its text out in: "HiHatClose" is not "HiHatCl...".
TEST(Layout, EveryListEntryShowsWhole) {
  for (const DialogTemplate* tpl : AllDialogTemplates()) {
    WindowHandle d = CreateModelessDialog(*tpl, nullptr, nullptr);
    d->show();
    for (const ControlTemplate& c : tpl->controls) {
      if (c.kind != ControlKind::LIST_BOX) continue;
      for (const QString& text : ListEntries())
        ListAddString(d, c.id, text.toStdString());
      auto* l = qobject_cast<QListWidget*>(DialogItem(d, c.id));
      ASSERT_NE(l, nullptr);
      const int margin = l->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, l) + 1;
      for (int row = 0; row < l->count(); ++row) {
        const QListWidgetItem* item = l->item(row);
        const QFont font =
            item->data(Qt::FontRole).isValid() ? item->font().resolve(l->font()) : l->font();
        const int room = l->visualItemRect(item).width() - 2 * margin;
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(item->text()), room)
            << tpl->name << " " << c.id << " cuts \"" << item->text().toStdString() << "\"";
        const int stretch = font.stretch() == QFont::AnyStretch ? 100 : font.stretch();
        EXPECT_GE(stretch, 70) << tpl->name << " condenses " << item->text().toStdString();
      }
    }
    DestroyDialog(d);
  }
}

// A window manager can show the whole caption beside the window's icon and the three buttons
// it may draw whatever the style asks (openbox needs 118 px beside the caption for them).
TEST(Layout, EveryWindowLeavesRoomForItsCaption) {
  constexpr int TITLE_BAR_DECORATIONS = 118;
  for (const DialogTemplate* tpl : AllDialogTemplates()) {
    WindowHandle d = CreateModelessDialog(*tpl, nullptr, nullptr);
    QFont bold = d->font();
    bold.setBold(true);
    EXPECT_GE(d->width() - TITLE_BAR_DECORATIONS,
              QFontMetrics(bold).horizontalAdvance(d->windowTitle()))
        << tpl->name;
    DestroyDialog(d);
  }
}

// The flags a window manager reads: a caption everywhere, a close box only where the style has
// a system menu, never a minimise or maximise button; a modeless window (a panel) is a tool
// window, a modal one a dialog.
TEST(Layout, WindowFlagsFollowTheTemplateStyles) {
  for (const DialogTemplate* tpl : AllDialogTemplates()) {
    WindowHandle d = CreateModelessDialog(*tpl, nullptr, nullptr);
    const Qt::WindowFlags f = d->windowFlags();
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool) << tpl->name;
    EXPECT_TRUE(f & Qt::CustomizeWindowHint) << tpl->name;  // nothing added by default
    EXPECT_TRUE(f & Qt::WindowTitleHint) << tpl->name;
    EXPECT_EQ(bool(f & Qt::WindowCloseButtonHint), tpl == &DLGSETTING) << tpl->name;
    EXPECT_EQ(bool(f & Qt::WindowSystemMenuHint), tpl == &DLGSETTING) << tpl->name;
    EXPECT_FALSE(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << tpl->name;
    DestroyDialog(d);
  }
}

// At start-up every panel (a template shown as soon as it is made), with the title bar and
// border a window manager adds, lies inside the editor's canvas (above its horizontal scroll
// bar and left of the vertical one), and apart from every other.
TEST(Layout, ThePanelsSitInsideTheEditorAboveItsScrollBar) {
  FrameSpec spec;
  spec.caption = "Murvane";
  spec.x = 32;
  spec.y = 32;
  spec.canvas_width = 700;
  spec.canvas_height = 432;
  spec.menu = &MURVANE_MENU;
  WindowHandle frame = CreateFrameWindow(spec, {});
  ShowWindow(frame);
  QWidget* canvas = FrameCanvas(frame);
  ASSERT_EQ(canvas->size(), QSize(700, 432));
  std::vector<QRect> outer;
  for (const DialogTemplate* tpl : AllDialogTemplates()) {
    if (!(tpl->style & DS_VISIBLE)) continue;
    WindowHandle panel = CreateModelessDialog(*tpl, frame, nullptr);
    EXPECT_TRUE(panel->isVisible()) << tpl->name;
    const QRect r(canvas->mapFromGlobal(panel->pos()),
                  panel->size() + QSize(2 * BORDER, TITLE_BAR + BORDER));
    EXPECT_TRUE(canvas->rect().contains(r)) << tpl->name << " " << Where(r);
    outer.push_back(r);
  }
  EXPECT_GE(outer.size(), 2u);
  for (size_t a = 0; a < outer.size(); ++a) {
    for (size_t b = a + 1; b < outer.size(); ++b)
      EXPECT_FALSE(outer[a].intersects(outer[b])) << Where(outer[a]) << " " << Where(outer[b]);
  }
  DestroyFrameWindow(frame);
}

}  // namespace
