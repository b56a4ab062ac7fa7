// "メモ": the release date and who made the program (the texts are in its template).

#include "app/screens.h"
#include "app/shell.h"

int PanelsOffDialogProc(WindowHandle dialog, int event, int id, int) {
  if (event == DLG_INIT) {
    EnableBothPanels(false);
    return 1;
  }
  if (event == DLG_COMMAND && id == ID_OK) {
    EnableBothPanels(true);
    EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}

int MemoDialogProc(WindowHandle dialog, int event, int id, int code) {
  return PanelsOffDialogProc(dialog, event, id, code);
}
