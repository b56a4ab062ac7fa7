// "リミッター": the limiter on the mix (platform/audio/limiter.h), on for each session from its
// start; the entry turns it off and on again. It is the session's choice, not the song's: the
// song file never holds it. The menu's export follows it.

#include "app/limiter_command.h"
#include "app/screens/windows.h"
#include "platform/audio/limiter.h"
#include "platform/ui/frame_window.h"
#include "resources/templates.h"

namespace {

void ShowLimiterChoice() {
  CheckMenuCommand(main_window, CMD_LIMITER, MixLimiterOn());
}

}  // namespace

void StartSessionLimiter() {
  SetMixLimiter(true);
  ShowLimiterChoice();
}

void CommandLimiter() {
  SetMixLimiter(!MixLimiterOn());
  ShowLimiterChoice();
}
