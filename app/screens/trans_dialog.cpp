// Raises or lowers the key of every note in a range of measures of one track.

#include "app/screens/range_dialog.h"
#include "app/screens/range_texts.h"
#include "app/screens/screens.h"

namespace {

const ShiftDialogKind TRANS_SHIFT = {CAPTION_TRANS, &Song::ShiftKey, MSG_KEY_DONE};

}  // namespace

int TransDialogProc(WindowHandle dialog, int event, int id, int) {
  return ShiftDialogEvent(TRANS_SHIFT, dialog, event, id);
}
