// Dialog units, window flags, the controls' style sheet and the place of a template's window.

#include "platform/ui/dialog_layout.h"

#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/ui/frame_window.h"

namespace {

// What a window manager adds around a window, as far as the program can know before it shows
// one: a title bar (openbox's is 20 px high) and a thin border.
constexpr int TITLE_BAR_ALLOWANCE = 24;
constexpr int BORDER_ALLOWANCE = 1;
// A panel keeps this much of its owner's client area free between itself and the edges.
constexpr int PANEL_MARGIN = 4;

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
  KeepFrameInside(QWidget* panel, QWidget* client) : QObject(panel), client_(client) {}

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
             " left: %2px; padding: 0px 1px; }")
      .arg(fm.height() / 2)
      .arg(std::max(1, fm.averageCharWidth() / 2));
}

void LayOutDialog(QWidget* dialog, const DialogTemplate& tpl,
                  const std::vector<QWidget*>& controls) {
  const DialogUnits u = UnitsFor(dialog->font());
  const QFontMetrics fm(dialog->font());
  const int width = u.X(tpl.width);
  const int wanted = std::max(width, CaptionRoom(dialog));
  // A window widened for its caption keeps its controls in the middle.
  const int shift = (wanted - width) / 2;
  for (size_t i = 0; i < controls.size() && i < tpl.controls.size(); ++i) {
    const ControlTemplate& c = tpl.controls[i];
    QRect r = u.Rect(c.x, c.y, c.width, c.height).translated(shift, 0);
    if (c.kind == ControlKind::STATIC_TEXT) {
      // A static text may run past its box rather than lose its last letters or the foot of
      // its line.
      r.setWidth(std::max(r.width(), controls[i]->sizeHint().width()));
      r.setHeight(std::max(r.height(), fm.height()));
    }
    controls[i]->setGeometry(r);
  }
  // A group box only frames its neighbours: keep it beneath them.
  for (size_t i = 0; i < controls.size() && i < tpl.controls.size(); ++i) {
    if (tpl.controls[i].kind == ControlKind::GROUP_BOX) controls[i]->lower();
  }
  dialog->setFixedSize(wanted, u.Y(tpl.height));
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
