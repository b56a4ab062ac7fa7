#include <cstdio>
#include <string_view>

#include "app/kept_settings.h"
#include "app/latency_option.h"
#include "app/main_window.h"

namespace {

constexpr const char* USAGE =
    "Usage: murvane [SONG.mrv] [--latency MS] [--reset-settings]\n"
    "Starts the composer, with SONG.mrv open when it is given.\n"
    "  --latency MS      the sound output's latency from render to ear, 2 to 200 ms\n"
    "                    (default 10)\n"
    "  --reset-settings  forget the kept settings (window places, folders, export choices)\n"
    "  --help            this text\n"
    "  --version         the program's version\n"
    "Qt's own options, such as -platform NAME and -display DISPLAY, apply as well.\n";

// --help and --version answer without opening a window (so also with no display); -1 when
// neither is on the line.
int AnswerHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc && argv[i]; i++) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs("murvane " MURVANE_VERSION "\n", stdout);
      return 0;
    }
  }
  return -1;
}

// Takes `flag` out of the arguments (the rest keep their order); whether it was there.
bool TakeFlag(int& argc, char** argv, std::string_view flag) {
  bool found = false;
  for (int i = 1; i < argc;) {
    if (argv[i] && argv[i] == flag) {
      for (int j = i; j < argc; j++)
        argv[j] = argv[j + 1];  // argv[argc] is the terminating null, moved too
      --argc;
      found = true;
    } else {
      ++i;
    }
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = AnswerHelpOrVersion(argc, argv); code >= 0) return code;
  if (!ApplyLatencyOption(argc, argv)) return 2;
  UseKeptSettings(TakeFlag(argc, argv, "--reset-settings"));
  return RunMurvane(argc, argv);
}
