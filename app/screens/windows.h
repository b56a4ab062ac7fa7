#pragma once
// The main window's handle and its client area, and the redraw after a change to the song or
// the view. The panels' handles are rows of the table of screens (app/screens/screens.h).

#include "platform/ui/window_system.h"

// Made at start-up (StartMurvane) and valid until the program closes it.
extern WindowHandle main_window;

// The client area shows the editor at its top left; the editing area lies right of the key
// column.
constexpr int CLIENT_WIDTH = 700;
constexpr int CLIENT_HEIGHT = 432;
constexpr int EDITING_AREA_LEFT = 64;

// Redraws the editor and invalidates the editing area.
void RedrawEditingArea();
