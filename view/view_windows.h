#pragma once
// The windows the view works on, handed over by the application at start-up: the main window
// (its scroll bars, its canvas to invalidate, the pointer over it) and the player panel's
// read-out. Until then the view draws into its back buffer and touches no window.

#include <functional>

#include "platform/ui/window_system.h"
#include "view/geometry.h"

struct ViewWindows {
  WindowHandle main_window = nullptr;
  // Writes the player panel's measure and step read-out.
  std::function<void(int measure, int step)> show_play_position;
};

void AttachViewWindows(ViewWindows windows);
const ViewWindows& AttachedViewWindows();

// Schedules a repaint of `rect` of the main window's client area.
void InvalidateView(const SpriteRect& rect);
