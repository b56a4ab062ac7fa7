// Not written yet: the panel shows and does nothing on commands.

#include "app/screens.h"

int TrackPanelProc(WindowHandle, int event, int, int) {
  return event == DLG_INIT ? 1 : 0;
}
