// Right and middle presses on chosen buttons, and the marks a button's caption can carry.

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QPushButton>

#include "platform/ui/window_system.h"

namespace {

constexpr const char* MARK_PROPERTY = "murvane_button_mark";

// A child of the button it watches, so it is destroyed along with it.
class OtherPresses : public QObject {
 public:
  OtherPresses(QPushButton* button, QWidget* dialog, int id)
      : QObject(button), dialog_(dialog), id_(id) {}

  bool eventFilter(QObject*, QEvent* e) override {
    // Qt sends the second of two quick presses as a double click; without that type every other
    // fast press would be lost.
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
      return false;
    auto* m = static_cast<QMouseEvent*>(e);
    int code = -1;
    if (m->button() == Qt::MiddleButton) code = NOTIFY_MIDDLE_PRESS;
    if (m->button() == Qt::RightButton)
      code = (m->modifiers() & Qt::ShiftModifier) ? NOTIFY_SHIFT_RIGHT_PRESS : NOTIFY_RIGHT_PRESS;
    // Left presses go on to the button, which clicks as usual.
    if (code < 0) return false;
    auto* button = qobject_cast<QPushButton*>(parent());
    if (dialog_ && button && button->isEnabled()) SendDialogCommand(dialog_, id_, code);
    // Swallowed even when no command was sent, as for a disabled button.
    return true;
  }

 private:
  // Becomes null if the dialog is destroyed first, and the press is then dropped.
  QPointer<QWidget> dialog_;
  int id_;
};

}  // namespace

void DeliverOtherPresses(WindowHandle dialog, int id) {
  auto* b = qobject_cast<QPushButton*>(DialogItem(dialog, id));
  if (!b || b->findChild<OtherPresses*>(QString(), Qt::FindDirectChildrenOnly)) return;
  b->installEventFilter(new OtherPresses(b, dialog, id));
}

void SetButtonMark(WindowHandle dialog, int id, ButtonMark mark) {
  auto* b = qobject_cast<QPushButton*>(DialogItem(dialog, id));
  if (!b || GetButtonMark(dialog, id) == mark) return;
  b->setProperty(MARK_PROPERTY, int(mark));
  QFont font = b->font();
  font.setBold(mark == ButtonMark::SOLOED);
  font.setUnderline(mark == ButtonMark::SOLOED);
  b->setFont(font);
  // The marks colour the dialog's own palette, so a mark never builds on the one before.
  QPalette p = b->parentWidget() ? b->parentWidget()->palette() : QPalette();
  const QColor text = p.color(QPalette::ButtonText), face = p.color(QPalette::Button);
  switch (mark) {
    case ButtonMark::MUTED:
      p.setColor(QPalette::Button, QColor(0xf2, 0xa0, 0xa0));
      p.setColor(QPalette::ButtonText, QColor(0x7a, 0x00, 0x00));
      break;
    case ButtonMark::SOLOED:
      p.setColor(QPalette::Button, QColor(0xff, 0xe0, 0x66));
      break;
    case ButtonMark::SILENCED:
      // Halfway between the text and the face: plainly greyed, yet readable on a held-down face.
      p.setColor(QPalette::ButtonText,
                 QColor((text.red() + face.red()) / 2, (text.green() + face.green()) / 2,
                        (text.blue() + face.blue()) / 2));
      break;
    case ButtonMark::NONE:
      break;
  }
  if (mark == ButtonMark::NONE) {
    // Without a mark the button takes its dialog's font and colours again, as built.
    b->setPalette(QPalette());
    b->setAttribute(Qt::WA_SetPalette, false);
    b->setAttribute(Qt::WA_SetFont, false);
  } else {
    b->setPalette(p);
  }
}

ButtonMark GetButtonMark(WindowHandle dialog, int id) {
  auto* b = qobject_cast<QPushButton*>(DialogItem(dialog, id));
  if (!b) return ButtonMark::NONE;
  // A button never marked has no such property, which reads as 0.
  return ButtonMark(b->property(MARK_PROPERTY).toInt());
}
