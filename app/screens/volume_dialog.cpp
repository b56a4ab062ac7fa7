// Raises or lowers the volume of every volume event in a range of measures of one track.

#include "app/screens/range_dialog.h"
#include "app/screens/range_texts.h"
#include "app/screens/screens.h"

namespace {

const ShiftDialogKind VOLUME_SHIFT = {CAPTION_VOLUME, &Song::ShiftVolume, MSG_VOLUME_DONE};

}  // namespace

int VolumeDialogProc(WindowHandle dialog, int event, int id, int) {
  return ShiftDialogEvent(VOLUME_SHIFT, dialog, event, id);
}
