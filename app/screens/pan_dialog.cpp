// Raises or lowers the pan of every pan event in a range of measures of one track.

#include "app/screens/range_dialog.h"
#include "app/screens/range_texts.h"
#include "app/screens/screens.h"

namespace {

const ShiftDialogKind PAN_SHIFT = {CAPTION_PAN, &Song::ShiftPan, MSG_PAN_DONE};

}  // namespace

int PanDialogProc(WindowHandle dialog, int event, int id, int) {
  return ShiftDialogEvent(PAN_SHIFT, dialog, event, id);
}
