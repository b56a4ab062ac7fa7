// Dialog units, window flags, the controls' style sheet and the place of a template's window.

#include "platform/ui/dialog_layout.h"

#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "platform/ui/frame_window.h"
#include "platform/ui/window_system.h"

namespace {

// What a window manager adds around a window, as far as the program can know before it shows
// one: a title bar (openbox's is 20 px high) and a thin border.
constexpr int TITLE_BAR_ALLOWANCE = 24;
constexpr int BORDER_ALLOWANCE = 1;
// A panel keeps this much of its owner's client area free between itself and the edges.
constexpr int PANEL_MARGIN = 4;
// A window keeps this much room between its controls and its edges.
constexpr int EDGE_ROOM = 4;
// A group box's title: clear of the frame line on each side by this much.
constexpr int TITLE_PADDING = 1;
// The narrowest a list entry is condensed to, in per cent of its width, so that it shows whole.
constexpr int NARROWEST_STRETCH = 70;

// How far a group box's title stands in from its frame's left corner: the length of top line
// that shows before the title, and that a group leaves after it too.
int TitleInset(const QFontMetrics& fm) {
  return std::max(1, fm.averageCharWidth() / 2);
}

// The width a group box needs so that its title stands on the top line with as much of the line
// showing after it as before it. The style keeps a space's width clear after a title besides
// the padding.
int GroupWidthForTitle(const QFontMetrics& fm, const QString& title) {
  if (title.isEmpty()) return 0;
  return 2 * TitleInset(fm) + 2 * TITLE_PADDING + fm.horizontalAdvance(title + QLatin1Char(' '));
}

// The width of text a row of `list` shows: the list less its frame, its scroll bar when that is
// always there, and the margins the style keeps around a row's text.
int ListTextRoom(QListWidget* list) {
  list->ensurePolished();
  QStyle* style = list->style();
  int room = list->width() - 2 * list->frameWidth();
  if (list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
    room -= style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
  return room - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
}

// An entry wider than its list's rows is drawn condensed (down to 70 %) rather than cut short
// with an ellipsis, as the edit boxes' numbers are: "HiHatClose" in a wave chooser.
void FitListEntry(QListWidget* list, QListWidgetItem* item) {
  const int room = ListTextRoom(list);
  // In fractions of a px: the row elides a text that is a fraction wider than its room.
  auto width = [&](const QFont& f) { return QFontMetricsF(f).horizontalAdvance(item->text()); };
  QFont font = list->font();
  int stretch = 100;
  if (width(font) > room && room > 0) {
    stretch = std::max(NARROWEST_STRETCH, int(room * 100 / width(font)));
    for (;; --stretch) {
      font.setStretch(stretch);
      if (stretch <= NARROWEST_STRETCH || width(font) <= room) break;
    }
  }
  const QVariant now = item->data(Qt::FontRole);
  if (stretch == 100) {
    if (now.isValid()) item->setData(Qt::FontRole, QVariant());
  } else if (!now.isValid() || now.value<QFont>() != font) {
    item->setFont(font);
  }
}

void FitListEntries(QListWidget* list) {
  QAbstractItemModel* model = list->model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, list,
                   [list](const QModelIndex&, int first, int last) {
                     for (int row = first; row <= last; ++row)
                       FitListEntry(list, list->item(row));
                   });
  QObject::connect(model, &QAbstractItemModel::dataChanged, list,
                   [list](const QModelIndex& from, const QModelIndex& to) {
                     for (int row = from.row(); row <= to.row(); ++row)
                       if (QListWidgetItem* item = list->item(row)) FitListEntry(list, item);
                   });
}

// The room inside `client`, in screen coordinates, that a panel's whole window stays in.
QRect PanelRoom(const QWidget* client) {
  return QRect(client->mapToGlobal(QPoint(0, 0)), client->size())
      .adjusted(PANEL_MARGIN, PANEL_MARGIN, -PANEL_MARGIN, -PANEL_MARGIN);
}

// The top left corner nearest `at` of a window of `size` inside `room`; a window larger than
// the room keeps to its top left corner.
QPoint KeptInside(const QRect& room, QPoint at, QSize size) {
  return {std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())),
          std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()))};
}

// A window manager's frame is known only once it has framed the window, and may be larger than
// allowed for. The first time the panel moves with a frame around it, the whole frame is moved
// back inside its room if it sticks out; after that the panel goes where the user puts it.
class KeepFrameInside : public QObject {
 public:
  KeepFrameInside(QWidget* panel, QWidget* client) : QObject(panel), client_(client) {
    setObjectName(QStringLiteral("murvane_keep_frame_inside"));
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* panel = qobject_cast<QWidget*>(watched);
    if (!panel || e->type() != QEvent::Move) return false;
    const QRect frame = panel->frameGeometry();
    if (frame == panel->geometry()) return false;  // not framed yet
    if (client_) {
      const QPoint to = KeptInside(PanelRoom(client_), frame.topLeft(), frame.size());
      if (to != frame.topLeft()) panel->move(to);
    }
    panel->removeEventFilter(this);
    deleteLater();
    return false;
  }

 private:
  QPointer<QWidget> client_;
};

}  // namespace

// The width a window needs so that a window manager can show its whole caption. Beside the
// caption a window manager draws the window's icon and buttons (openbox draws three whatever
// the style asks) with padding around them: openbox needs about 118 px for them beside a
// caption in this 13 px high font, and ten line heights leave a little to spare.
int CaptionRoom(const QWidget* window) {
  QFont bold = window->font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  return fm.horizontalAdvance(window->windowTitle()) + 10 * fm.height();
}

DialogUnits UnitsFor(const QFont& font) {
  // The templates were laid out for a 9-point design font at about 1.5 px per unit at 96 dpi:
  // its em is eight vertical units and its Latin letters average four horizontal units.
  // Vertically a unit is an eighth of this font's em, which keeps the rows and the panels where
  // they were designed. Horizontally it is a quarter of this font's average letter width, the
  // classic measure, since the Latin letters of the Japanese Gothic faces here are wider than the
  // design font's.
  const QFontMetrics fm(font);
  static const QString letters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  DialogUnits u;
  u.base_x = std::max(1, (fm.horizontalAdvance(letters) / 26 + 1) / 2);
  u.base_y = std::max(1, QFontInfo(font).pixelSize());
  return u;
}

Qt::WindowFlags WindowFlagsFor(DialogStyle style) {
  // A fixed-size dialog frame with only the decorations the style names: the caption, and the
  // system menu with its close box where DS_SYSMENU is set. No template asks for a minimise or
  // maximise button, so none is ever requested.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if (style & DS_CAPTION) flags |= Qt::WindowTitleHint;
  if (style & DS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  return flags;
}

QString DialogStyleSheet(const QFont& font) {
  const QFontMetrics fm(font);
  // Buttons: the templates' sizes are tight, so no padding and no minimum width.
  // Group boxes: a thin frame whose top line runs through the middle of the title, with the
  // title just inside the left line, so the group takes no more room than its template gives
  // and what it frames stays clear of the line.
  return QStringLiteral(
             "QPushButton { padding: 0px; min-width: 0px; }"
             "QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
             "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
             " left: %2px; padding: 0px %3px; }")
      .arg(fm.height() / 2)
      .arg(TitleInset(fm))
      .arg(TITLE_PADDING);
}

void LayOutDialog(QWidget* dialog, const DialogTemplate& tpl,
                  const std::vector<QWidget*>& controls) {
  const DialogUnits u = UnitsFor(dialog->font());
  const QFontMetrics fm(dialog->font());
  std::vector<QRect> places;
  int width = u.X(tpl.width);
  for (size_t i = 0; i < controls.size() && i < tpl.controls.size(); ++i) {
    const ControlTemplate& c = tpl.controls[i];
    QRect r = u.Rect(c.x, c.y, c.width, c.height);
    if (c.kind == ControlKind::STATIC_TEXT) {
      // A static text may run past its box rather than lose its last letters or the foot of
      // its line.
      r.setWidth(std::max(r.width(), controls[i]->sizeHint().width()));
      r.setHeight(std::max(r.height(), fm.height()));
    }
    if (auto* group = qobject_cast<QGroupBox*>(controls[i])) {
      // A title longer than its frame widens the group to the right, not over its line.
      r.setWidth(std::max(r.width(), GroupWidthForTitle(fm, group->title())));
      width = std::max(width, r.right() + 1 + EDGE_ROOM);
    }
    if (auto* list = qobject_cast<QListWidget*>(controls[i])) FitListEntries(list);
    places.push_back(r);
  }
  const int wanted = std::max(width, CaptionRoom(dialog));
  // A window widened for its caption keeps its controls in the middle.
  const int shift = (wanted - width) / 2;
  for (size_t i = 0; i < places.size(); ++i)
    controls[i]->setGeometry(places[i].translated(shift, 0));
  // A group box only frames its neighbours: keep it beneath them.
  for (size_t i = 0; i < controls.size() && i < tpl.controls.size(); ++i) {
    if (tpl.controls[i].kind == ControlKind::GROUP_BOX) controls[i]->lower();
  }
  dialog->setFixedSize(wanted, u.Y(tpl.height));
}

void MoveWindowTo(WindowHandle window, int x, int y) {
  if (!window) return;
  // Where the user put it before: no longer brought inside its owner once framed.
  delete window->findChild<QObject*>(QStringLiteral("murvane_keep_frame_inside"),
                                     Qt::FindDirectChildrenOnly);
  // The client area's place, known also before the window is shown and framed.
  window->setGeometry(QRect(QPoint(x, y), window->size()));
}

void PlaceDialog(QWidget* dialog, const DialogTemplate& tpl, QWidget* owner) {
  if (tpl.style & DS_CENTRE) {
    if (QScreen* s = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
      const QRect area = s->availableGeometry();
      dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    return;
  }
  if (!owner) return;
  // The template gives the window's outer corner relative to the owner's client area. The
  // window, with what a window manager adds to it, stays inside that area, clear of its edges.
  QWidget* client = FrameCanvas(owner) ? FrameCanvas(owner) : owner;
  const DialogUnits u = UnitsFor(dialog->font());
  const QSize outer =
      dialog->size() + QSize(2 * BORDER_ALLOWANCE, TITLE_BAR_ALLOWANCE + BORDER_ALLOWANCE);
  const QPoint at = client->mapToGlobal(QPoint(u.X(tpl.x), u.Y(tpl.y)));
  dialog->move(KeptInside(PanelRoom(client), at, outer));
  dialog->installEventFilter(new KeepFrameInside(dialog, client));
}
