// "使用音譜数": how many entries of each track's note pool are in use and how many are free.

#include "app/screens/ok_closes_dialog.h"
#include "app/screens/screens.h"
#include "resources/templates.h"
#include "song/song.h"

int UsageDialogProc(WindowHandle dialog, int event, int id, int code) {
  if (event == DLG_INIT) {
    for (int t = 0; t < TRACK_COUNT; ++t) {
      int used = 0, free = 0;
      the_song.CountNoteUsage(t, &used, &free);
      SetItemNumber(dialog, USAGE_FIELD_IDS[t], used);
      SetItemNumber(dialog, USAGE_FIELD_IDS[TRACK_COUNT + t], free);
    }
  }
  return OkClosesDialogProc(dialog, event, id, code);
}
