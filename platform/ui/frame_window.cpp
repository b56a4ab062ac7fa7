// The fixed-size frame window with menu, canvas and scroll bars; scroll-bar, cursor and
// invalidation calls.
//
// Sections, in order: the canvas cursor; the scroll bar (FrameScrollBar); the canvas (Canvas);
// the frame window (FrameWindow: menu, canvas and bars, close, keys, wheel); lookups of a
// handle's parts; the frame calls (create, show, menu, timer, quit); scroll bars, cursor
// position and invalidation.

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QtMath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/ui/frame_window.h"
#include "platform/ui/modal_depth.h"

namespace {

// A cursor from a two-colour picture and its mask; the arrow when either does not load.
QCursor CursorFrom(const FrameSpec& spec) {
  const QImage picture(QString::fromStdString(spec.cursor));
  const QImage mask(QString::fromStdString(spec.cursor_mask));
  if (picture.isNull() || mask.size() != picture.size()) return QCursor(Qt::ArrowCursor);
  QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); y++)
    for (int x = 0; x < argb.width(); x++)
      if (qGray(mask.pixel(x, y)) < 128) argb.setPixel(x, y, qRgba(0, 0, 0, 0));
  return QCursor(QPixmap::fromImage(argb), spec.cursor_hot_x, spec.cursor_hot_y);
}

// A scroll bar whose value is the program's: the program sets it (SetScrollPosition), and a
// change made any other way (its own context menu's "Scroll here" sets the value directly) is
// handed to the program as a thumb position instead of standing unseen.
class FrameScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

  // Runs `change` as the program's own: the values it sets are not handed back.
  template <typename Change>
  void SetByProgram(Change change) {
    ++program_changes_;
    change();
    --program_changes_;
  }
  bool ProgramIsSetting() const { return program_changes_ > 0; }

 private:
  int program_changes_ = 0;
};

class Canvas : public QWidget {
 public:
  Canvas(QWidget* parent, const FrameEvents& events) : QWidget(parent), events_(events) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
  }

  // While a press is handed to its callback, the point it was made at; CursorClientPos gives
  // it, so the press lands where the user pointed even if the pointer has moved on since.
  std::optional<QPoint> press_point;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (events_.paint) events_.paint(painter);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The px under the pointer: where a platform reports a fraction of a px, rounding down
    // keeps the px the pointer is in.
    press_point = QPoint(qFloor(e->position().x()), qFloor(e->position().y()));
    if (e->button() == Qt::LeftButton && events_.left_button)
      events_.left_button();
    else if (e->button() == Qt::RightButton && events_.right_button)
      events_.right_button();
    press_point.reset();
  }
  // A double click is two presses: the second one arrives here.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  // The wheel over the picture turns the scroll bars as it would over them: the keys, or with
  // Shift (or a sideways wheel) the measures.
  void wheelEvent(QWheelEvent* e) override {
    const bool sideways = (e->modifiers() & Qt::ShiftModifier) ||
                          std::abs(e->angleDelta().x()) > std::abs(e->angleDelta().y());
    QScrollBar* bar = sideways ? hbar : vbar;
    if (!bar || !bar->isEnabled()) return;
    const int delta =
        sideways && e->angleDelta().x() != 0 ? e->angleDelta().x() : e->angleDelta().y();
    QWheelEvent turned(bar->mapFromGlobal(e->globalPosition()), e->globalPosition(), QPoint(),
                       QPoint(0, delta), e->buttons(), Qt::NoModifier, e->phase(), e->inverted());
    QCoreApplication::sendEvent(bar, &turned);
    e->accept();
  }

 public:
  QScrollBar* hbar = nullptr;
  QScrollBar* vbar = nullptr;

 private:
  const FrameEvents& events_;
};

class FrameWindow : public QMainWindow {
 public:
  FrameWindow(const FrameSpec& spec, FrameEvents events) : events_(std::move(events)) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromStdString(spec.caption));
    if (spec.menu) BuildMenu(*spec.menu);

    auto* client = new QWidget(this);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    canvas = new Canvas(client, events_);
    canvas->setGeometry(0, 0, spec.canvas_width, spec.canvas_height);
    if (!spec.icon.empty()) setWindowIcon(QIcon(QPixmap(QString::fromStdString(spec.icon))));
    if (!spec.cursor.empty()) canvas->setCursor(CursorFrom(spec));
    hbar = new FrameScrollBar(Qt::Horizontal, client);
    hbar->setGeometry(0, spec.canvas_height, spec.canvas_width, bar);
    vbar = new FrameScrollBar(Qt::Vertical, client);
    canvas->hbar = hbar;
    canvas->vbar = vbar;
    vbar->setGeometry(spec.canvas_width, 0, bar, spec.canvas_height);
    for (FrameScrollBar* b : {hbar, vbar}) {
      b->setFocusPolicy(Qt::NoFocus);  // keys go nowhere
      b->setRange(0, 0);
      b->setSingleStep(1);
      b->setPageStep(1);
    }
    ConnectBar(hbar, &FrameEvents::hscroll);
    ConnectBar(vbar, &FrameEvents::vscroll);
    client->setFixedSize(spec.canvas_width + bar, spec.canvas_height + bar);
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(spec.x, spec.y);
  }

  ~FrameWindow() override {
    if (events_.destroy) events_.destroy();
  }

  Canvas* canvas = nullptr;
  FrameScrollBar* hbar = nullptr;
  FrameScrollBar* vbar = nullptr;
  std::vector<QAction*> positions;    // the top-level menu entries
  std::vector<bool> position_wanted;  // as EnableMenuPosition set each one
  std::vector<QAction*> commands;     // every action with a command id

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The window itself stays; what closing means is up to the owner of the events.
    e->ignore();
    if (ModalDepth(this) > 0) return;  // a modal dialog is open
    if (events_.close) events_.close();
  }
  // Only the space bar and the menu items' shortcuts are taken, these only where a click on the
  // item would work; every other key is swallowed.
  void keyPressEvent(QKeyEvent* e) override {
    e->accept();
    if (ModalDepth(this) > 0) return;
    if (e->keyCombination() == QKeyCombination(Qt::Key_Space)) {
      if (!e->isAutoRepeat() && events_.space) events_.space();
      return;
    }
    if (!menuBar()->isEnabled()) return;
    const QKeySequence pressed(e->keyCombination());
    for (const auto& [keys, id] : shortcut_commands) {
      if (keys == pressed) {
        TriggerMenuCommand(this, id);
        return;
      }
    }
  }

 private:
  QAction* CommandAction(QAction* a, int id) {
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] {
      if (events_.command) events_.command(id);
    });
    commands.push_back(a);
    return a;
  }

  void BuildMenu(const MenuTemplate& menu) {
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(false);
    for (const MenuPositionTemplate& pos : menu.positions) {
      const QString text = QString::fromUtf8(pos.text);
      if (pos.items.empty()) {
        positions.push_back(CommandAction(bar->addAction(text), pos.command_id));
        position_wanted.push_back(true);
        continue;
      }
      QMenu* popup = bar->addMenu(text);
      positions.push_back(popup->menuAction());
      position_wanted.push_back(true);
      // A pop-up's entry follows the pop-up's own enabling, which follows the menu bar's: the
      // bar enabled again after a modal dialog would give back a position the program keeps
      // disabled (while the song plays). It stays as EnableMenuPosition last set it.
      const size_t p = positions.size() - 1;
      connect(popup->menuAction(), &QAction::changed, this, [this, popup, p] {
        const bool enabled = position_wanted[p] && popup->isEnabled();
        if (positions[p]->isEnabled() != enabled) positions[p]->setEnabled(enabled);
      });
      for (const MenuItemTemplate& item : pos.items) {
        if (!item.text) {
          popup->addSeparator();
          continue;
        }
        QAction* a = CommandAction(popup->addAction(QString::fromUtf8(item.text)), item.id);
        a->setCheckable(item.checkable);
        AddShortcuts(a, item.id, item.shortcuts);
      }
    }
  }

  void ConnectBar(FrameScrollBar* b, std::function<void(int, int)> FrameEvents::*handler) {
    connect(b, &QScrollBar::actionTriggered, this, [this, b, handler](int action) {
      const auto& h = events_.*handler;
      if (!h) return;
      const int code = ScrollCode(action);
      if (code == SCROLL_THUMB_TRACK) {
        h(SCROLL_THUMB_TRACK, b->sliderPosition());
      } else if (code >= 0) {
        h(code, 0);
        h(SCROLL_END, 0);
      }
      // The action moves the thumb to where it asked once this returns; the thumb stays where
      // the program has put it instead (a line or page, "to start" and "to end" that the
      // program leaves alone).
      if (b->sliderPosition() != b->value()) b->setSliderPosition(b->value());
    });
    connect(b, &QScrollBar::sliderReleased, this, [this, b, handler] {
      const auto& h = events_.*handler;
      if (!h) return;
      h(SCROLL_THUMB_POSITION, b->sliderPosition());
      h(SCROLL_END, 0);
    });
    connect(b, &QScrollBar::valueChanged, this, [this, b, handler](int value) {
      const auto& h = events_.*handler;
      if (!h || b->ProgramIsSetting()) return;
      // Not an action and not the program: the bar's own menu, say. The program hears it as
      // a thumb placed there, so its position and the thumb's stay one.
      b->SetByProgram([&] {
        h(SCROLL_THUMB_POSITION, value);
        h(SCROLL_END, 0);
      });
    });
  }

  // The scroll code of a slider action, -1 for one the program does not hear of; a drag
  // (SCROLL_THUMB_TRACK) has no end action, its release ends it.
  static int ScrollCode(int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        return SCROLL_LINE_BACK;
      case QAbstractSlider::SliderSingleStepAdd:
        return SCROLL_LINE_FORWARD;
      case QAbstractSlider::SliderPageStepSub:
        return SCROLL_PAGE_BACK;
      case QAbstractSlider::SliderPageStepAdd:
        return SCROLL_PAGE_FORWARD;
      case QAbstractSlider::SliderToMinimum:
        return SCROLL_TO_START;
      case QAbstractSlider::SliderToMaximum:
        return SCROLL_TO_END;
      case QAbstractSlider::SliderMove:
        return SCROLL_THUMB_TRACK;
      default:
        return -1;
    }
  }

  // Shown beside the item; with the context of the pop-up only, so the window's keys stay the
  // frame's own (keyPressEvent).
  void AddShortcuts(QAction* a, int id, const char* shortcuts) {
    if (!shortcuts) return;
    QList<QKeySequence> keys;
    for (const QString& text : QString::fromUtf8(shortcuts).split('|', Qt::SkipEmptyParts)) {
      const QKeySequence k = QKeySequence::fromString(text, QKeySequence::PortableText);
      keys.push_back(k);
      shortcut_commands.emplace_back(k, id);
    }
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WidgetShortcut);
  }

  FrameEvents events_;
  std::vector<std::pair<QKeySequence, int>> shortcut_commands;
};

FrameWindow* AsFrame(WindowHandle w) {
  return dynamic_cast<FrameWindow*>(w);
}

FrameScrollBar* Bar(WindowHandle frame, int bar) {
  FrameWindow* f = AsFrame(frame);
  if (!f) return nullptr;
  return bar == SCROLL_HORZ ? f->hbar : bar == SCROLL_VERT ? f->vbar : nullptr;
}

QWidget* ClientOf(WindowHandle w) {
  FrameWindow* f = AsFrame(w);
  return f ? f->canvas : w;
}

Canvas* CanvasOf(WindowHandle w) {
  return dynamic_cast<Canvas*>(ClientOf(w));
}

}  // namespace

WindowHandle CreateFrameWindow(const FrameSpec& spec, FrameEvents events) {
  return new FrameWindow(spec, std::move(events));
}

void ShowWindow(WindowHandle window) {
  if (!window) return;
  // Not raised: the panels it owns stay above it.
  window->show();
}

void DestroyFrameWindow(WindowHandle frame) {
  delete frame;
}

WindowHandle FrameCanvas(WindowHandle frame) {
  FrameWindow* f = AsFrame(frame);
  return f ? f->canvas : nullptr;
}

void EnableMenuPosition(WindowHandle frame, int position, bool enable) {
  FrameWindow* f = AsFrame(frame);
  if (f && position >= 0 && position < static_cast<int>(f->positions.size())) {
    f->position_wanted[size_t(position)] = enable;
    f->positions[size_t(position)]->setEnabled(enable);
  }
}

bool IsMenuPositionEnabled(WindowHandle frame, int position) {
  FrameWindow* f = AsFrame(frame);
  return f && position >= 0 && position < static_cast<int>(f->positions.size()) &&
         f->positions[position]->isEnabled();
}

int TriggerMenuCommand(WindowHandle frame, int id) {
  FrameWindow* f = AsFrame(frame);
  if (!f) return 0;
  for (size_t p = 0; p < f->positions.size(); ++p) {
    QAction* pos = f->positions[p];
    std::vector<QAction*> inside;
    if (QMenu* m = pos->menu()) {
      for (QAction* a : m->actions())
        inside.push_back(a);
    } else {
      inside.push_back(pos);
    }
    for (QAction* a : inside) {
      if (a->isSeparator() || a->data().toInt() != id) continue;
      if (!pos->isEnabled() || !a->isEnabled()) return 0;
      a->trigger();
      return 1;
    }
  }
  return 0;
}

void EnableMenuCommand(WindowHandle frame, int id, bool enable) {
  FrameWindow* f = AsFrame(frame);
  if (!f) return;
  for (QAction* a : f->commands) {
    if (a->data().toInt() == id) a->setEnabled(enable);
  }
}

void CheckMenuCommand(WindowHandle frame, int id, bool checked) {
  FrameWindow* f = AsFrame(frame);
  if (!f) return;
  for (QAction* a : f->commands) {
    if (a->data().toInt() == id) a->setChecked(checked);
  }
}

bool IsMenuCommandChecked(WindowHandle frame, int id) {
  FrameWindow* f = AsFrame(frame);
  if (!f) return false;
  for (QAction* a : f->commands) {
    if (a->data().toInt() == id) return a->isChecked();
  }
  return false;
}

bool IsMenuCommandEnabled(WindowHandle frame, int id) {
  FrameWindow* f = AsFrame(frame);
  if (!f) return false;
  for (QAction* a : f->commands) {
    if (a->data().toInt() == id) return a->isEnabled();
  }
  return false;
}

void StartRepeatingTimer(WindowHandle owner, int interval_ms, std::function<void()> tick) {
  if (!owner || !tick) return;
  auto* timer = new QTimer(owner);
  QObject::connect(timer, &QTimer::timeout, owner, std::move(tick));
  timer->start(interval_ms);
}

void PostQuit(int code) {
  // With no loop running, exit() would leave a flag behind that ends the next loop at once,
  // a modal dialog's included.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(code);
}

void SetScrollRange(WindowHandle frame, int bar, int minimum, int maximum) {
  if (FrameScrollBar* b = Bar(frame, bar)) b->SetByProgram([&] { b->setRange(minimum, maximum); });
}

void SetScrollPosition(WindowHandle frame, int bar, int position) {
  if (FrameScrollBar* b = Bar(frame, bar)) b->SetByProgram([&] { b->setValue(position); });
}

int GetScrollPosition(WindowHandle frame, int bar) {
  QScrollBar* b = Bar(frame, bar);
  return b ? b->value() : 0;
}

void SetScrollPageStep(WindowHandle frame, int bar, int step) {
  if (QScrollBar* b = Bar(frame, bar)) b->setPageStep(step);
}

void CursorClientPos(WindowHandle window, int* x, int* y) {
  QWidget* client = ClientOf(window);
  Canvas* canvas = CanvasOf(window);
  QPoint p;
  if (canvas && canvas->press_point)
    p = *canvas->press_point;
  else if (client)
    p = client->mapFromGlobal(QCursor::pos());
  if (x) *x = p.x();
  if (y) *y = p.y();
}

void InvalidateRect(WindowHandle window, int left, int top, int right, int bottom) {
  if (QWidget* client = ClientOf(window)) client->update(left, top, right - left, bottom - top);
}
