#pragma once
// A fixed-size top-level window with a menu bar, a canvas at the top left of its client area and
// a horizontal and a vertical scroll bar. Everything that happens in it is handed to the
// callbacks of `FrameEvents`.

#include <functional>
#include <string>

#include "platform/ui/ui_template.h"
#include "platform/ui/window_system.h"

class QPainter;

// Scroll actions, as the scroll callbacks receive them.
constexpr int SCROLL_LINE_BACK = 0;
constexpr int SCROLL_LINE_FORWARD = 1;
constexpr int SCROLL_PAGE_BACK = 2;
constexpr int SCROLL_PAGE_FORWARD = 3;
constexpr int SCROLL_THUMB_POSITION = 4;  // the thumb was released at `position`
constexpr int SCROLL_THUMB_TRACK = 5;     // the thumb is being dragged, now at `position`
constexpr int SCROLL_TO_START = 6;
constexpr int SCROLL_TO_END = 7;
constexpr int SCROLL_END = 8;  // follows every other action

struct FrameEvents {
  // The canvas needs painting; it has been filled white already.
  std::function<void(QPainter& painter)> paint;
  // The close box or the system menu's close: the window stays as it is.
  std::function<void()> close;
  // The window is being destroyed.
  std::function<void()> destroy;
  std::function<void(int action, int position)> hscroll;
  std::function<void(int action, int position)> vscroll;
  std::function<void()> left_button;
  std::function<void()> right_button;
  // A menu command.
  std::function<void(int id)> command;
  // The space bar without modifiers (not held down repeating), also while the menu bar is
  // disabled; never while a modal dialog is open.
  std::function<void()> space;
};

struct FrameSpec {
  std::string caption;
  int x = 0, y = 0;  // the window's top-left corner on the screen
  int canvas_width = 0, canvas_height = 0;
  const MenuTemplate* menu = nullptr;
  // Qt resource paths of the window icon and of the canvas's cursor: a two-colour picture and a
  // mask of the same size, white where the cursor shows. Empty for the platform's own.
  std::string icon;
  std::string cursor, cursor_mask;
  int cursor_hot_x = 0, cursor_hot_y = 0;
};

// Creates the window (not yet shown).
WindowHandle CreateFrameWindow(const FrameSpec& spec, FrameEvents events);
void ShowWindow(WindowHandle window);
// Deletes the window; a frame calls its `destroy` callback first.
void DestroyFrameWindow(WindowHandle frame);
// The canvas of a frame: the top left of its client area.
WindowHandle FrameCanvas(WindowHandle frame);
// Enables or disables a top-level position of the frame's menu (0 is the first).
void EnableMenuPosition(WindowHandle frame, int position, bool enable);
bool IsMenuPositionEnabled(WindowHandle frame, int position);
// Triggers the menu item with that id as a click would; 0 if there is none or it is disabled.
int TriggerMenuCommand(WindowHandle frame, int id);
// Enables or disables (greys) the menu item with that id; its shortcut keys follow it.
void EnableMenuCommand(WindowHandle frame, int id, bool enable);
bool IsMenuCommandEnabled(WindowHandle frame, int id);
// Sets or clears the check mark of a checkable menu item (MenuItemTemplate::checkable).
void CheckMenuCommand(WindowHandle frame, int id, bool checked);
bool IsMenuCommandChecked(WindowHandle frame, int id);
// Calls `tick` every `interval_ms` on the GUI thread for as long as `owner` exists.
void StartRepeatingTimer(WindowHandle owner, int interval_ms, std::function<void()> tick);
// Ends the running event loop with `code`, if one runs.
void PostQuit(int code);
