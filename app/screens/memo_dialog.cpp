// "メモ": the release date and who made the program (the texts are in its template).

#include "app/screens/ok_closes_dialog.h"
#include "app/screens/screens.h"

int MemoDialogProc(WindowHandle dialog, int event, int id, int code) {
  return OkClosesDialogProc(dialog, event, id, code);
}
