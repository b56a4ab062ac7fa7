// How many characters the edit boxes of a dialog take.

#include <QLineEdit>
#include <QWidget>

#include <algorithm>

#include "platform/ui/window_system.h"

void LimitEditBoxes(WindowHandle dialog, int limit) {
  if (!dialog) return;
  for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
    edit->setMaxLength(std::max(limit - 1, 0));
}
