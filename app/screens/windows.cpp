/*
 * Holds the main window's handle and redraws the editor before invalidating the editing area.
 */
#include "app/screens/windows.h"

#include "view/redraw.h"

WindowHandle main_window = nullptr;

void RedrawEditingArea() {
  RedrawEditor();
  InvalidateRect(main_window, EDITING_AREA_LEFT, 0, CLIENT_WIDTH, CLIENT_HEIGHT);
}
