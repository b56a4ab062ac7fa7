// "使用音譜数": how many entries of each track's note pool are in use and how many are free.

#include "app/screens.h"
#include "song/song.h"

// Entries 0..15 take the used count of tracks 0..15, entries 16..31 the free count.
const int usage_field_ids[2 * TRACK_COUNT] = {
    1004, 1012, 1013, 1014, 1015, 1016, 1017, 1018,  // used, tracks 0..7
    1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050,  // used, tracks 8..15
    1063, 1071, 1072, 1073, 1074, 1075, 1076, 1077,  // free, tracks 0..7
    1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058,  // free, tracks 8..15
};

int UsageDialogProc(WindowHandle dialog, int event, int id, int code) {
  if (event == DLG_INIT) {
    for (int t = 0; t < TRACK_COUNT; ++t) {
      int used = 0, free = 0;
      the_song.CountNoteUsage(t, &used, &free);
      SetItemNumber(dialog, usage_field_ids[t], used);
      SetItemNumber(dialog, usage_field_ids[TRACK_COUNT + t], free);
    }
  }
  return PanelsOffDialogProc(dialog, event, id, code);
}
