// The scroll bars of a frame window and their own context menu, driven as a user drives them.
#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <vector>

#include "platform/ui/window_system.h"

// The frame's own horizontal or vertical scroll bar.
inline QScrollBar* FrameScrollBar(WindowHandle frame, Qt::Orientation orientation) {
  for (QScrollBar* b : frame->findChildren<QScrollBar*>())
    if (b->orientation() == orientation && b->parentWidget() &&
        b->parentWidget()->parentWidget() == frame)
      return b;
  return nullptr;
}

// Where a press at `fraction` of the way along the bar lands, across its middle.
inline QPoint AlongBar(const QScrollBar* bar, double fraction) {
  return bar->orientation() == Qt::Horizontal
             ? QPoint(int(bar->width() * fraction), bar->height() / 2)
             : QPoint(bar->width() / 2, int(bar->height() * fraction));
}

// Opens the bar's own context menu at `at` (in the bar) and clicks its entry number `entry`
// (separators not counted): 0 "Scroll here", 1 and 2 the two ends, 3 and 4 a page back and
// forward, 5 and 6 a line. False if no menu opened or it has no such entry.
inline bool ChooseFromContextMenu(QScrollBar* bar, QPoint at, int entry) {
  bool chosen = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    std::vector<QAction*> entries;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) entries.push_back(a);
    if (entry >= int(entries.size())) {
      menu->close();
      return;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entries[entry]).center());
    chosen = true;
  });
  QContextMenuEvent e(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
  QApplication::sendEvent(bar, &e);
  return chosen;
}
