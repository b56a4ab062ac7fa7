// "音声の状態...": the output in use, its rate and block, the latency asked and the latency the
// device reports, the underruns since the output opened, the longest render call and whether
// the audio thread runs real time. It reads again twice a second while it is open; Ok!, Enter
// and Esc close it.

#include <cstdio>
#include <string>

#include "app/screens/ok_closes_dialog.h"
#include "app/screens/screens.h"
#include "app/screens/sound_status_texts.h"
#include "platform/audio/output_status.h"
#include "platform/ui/frame_window.h"
#include "resources/templates.h"

namespace {

constexpr int REFRESH_MS = 500;

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

double Milliseconds(int64_t frames, int rate) {
  return rate > 0 ? 1000.0 * static_cast<double>(frames) / rate : 0.0;
}

void ShowStatus(WindowHandle dialog) {
  const OutputStatus s = CurrentOutputStatus();
  SetItemText(dialog, SOUND_OUTPUT_ID,
              Format(SOUND_OUTPUT_FORMAT, s.api, *s.device ? s.device : SOUND_NO_DEVICE));
  SetItemText(dialog, SOUND_RATE_ID, Format(SOUND_RATE_FORMAT, s.rate));
  SetItemText(dialog, SOUND_BLOCK_ID,
              Format(SOUND_BLOCK_FORMAT, s.block_frames, Milliseconds(s.block_frames, s.rate)));
  SetItemText(dialog, SOUND_ASKED_ID,
              s.asked_latency_ms <= 0 ? std::string(SOUND_NO_DEVICE)
              : s.latency_steps > 0
                  ? Format(SOUND_ASKED_RAISED_FORMAT, s.asked_latency_ms, s.latency_steps)
                  : Format(SOUND_ASKED_FORMAT, s.asked_latency_ms));
  SetItemText(dialog, SOUND_REPORTED_ID,
              Format(SOUND_REPORTED_FORMAT, Milliseconds(s.reported_latency_frames, s.rate)));
  SetItemText(dialog, SOUND_UNDERRUNS_ID,
              Format(SOUND_UNDERRUNS_FORMAT, static_cast<long long>(s.underruns)));
  SetItemText(dialog, SOUND_RENDER_ID,
              Format(SOUND_RENDER_FORMAT, static_cast<double>(s.longest_render_us) / 1000.0));
  SetItemText(dialog, SOUND_PRIORITY_ID, s.realtime ? SOUND_REALTIME : SOUND_NORMAL_PRIORITY);
}

}  // namespace

int SoundStatusDialogProc(WindowHandle dialog, int event, int id, int code) {
  if (event == DLG_INIT) {
    ShowStatus(dialog);
    StartRepeatingTimer(dialog, REFRESH_MS, [dialog] { ShowStatus(dialog); });
  }
  // An information window of the program's own: Esc closes it as Ok! does.
  if (event == DLG_COMMAND && id == ID_CANCEL) {
    EndDialog(dialog, 0);
    return 1;
  }
  return OkClosesDialogProc(dialog, event, id, code);
}
