// Not written yet: the dialog opens and closes.

#include "app/screens.h"

int WaveDialogProc(WindowHandle dialog, int event, int id, int code) {
  return StandInDialogProc(dialog, event, id, code);
}
