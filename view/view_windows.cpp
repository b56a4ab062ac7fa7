/*
 * Keeps one shared record of the windows, replaced whole by each attach; without a main window,
 * repaint requests are dropped.
 */
#include "view/view_windows.h"

namespace {
ViewWindows view_windows;
}

void AttachViewWindows(ViewWindows windows) {
  view_windows = std::move(windows);
}

const ViewWindows& AttachedViewWindows() {
  return view_windows;
}

void InvalidateView(const SpriteRect& rect) {
  if (view_windows.main_window)
    InvalidateRect(view_windows.main_window, rect.left, rect.top, rect.right, rect.bottom);
}
