#pragma once
// murvane-render: a song file into a WAV file, without a window or a sound device.

#include <cstdio>
#include <functional>

// Where the program reports: its error stream, whether that is a terminal (the progress line
// is rewritten in place there, and written as plain lines anywhere else), and the steady clock
// the progress line is timed by, in seconds.
struct RenderConsole {
  std::FILE* err;
  bool err_is_terminal;
  std::function<double()> clock;
};

// The process's own: stderr, whether it is a terminal, and the steady clock.
RenderConsole ProcessConsole();

// The whole program: parses the command line, loads the wave table and the song, exports and
// says what went wrong in one English line on the console's error stream. Returns the exit
// code: 0 done (or --help), 1 the song, the wave table or the output failed, 2 bad arguments.
int RunRender(int argc, const char* const* argv, const RenderConsole& console = ProcessConsole());
