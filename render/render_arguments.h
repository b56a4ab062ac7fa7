#pragma once
// The command line of murvane-render: SONG.mrv OUT.wav [--loops N] [--rate HZ] [--quiet]
// [--help]. Options may come before, between or after the two files; "--" ends the options,
// so that a file name may begin with "-".

#include <string>

#include "platform/audio/mixer.h"

struct RenderArguments {
  std::string song_path;
  std::string output_path;
  int passes = 1;
  int rate = DEFAULT_MIX_RATE;
  bool quiet = false;
  bool help = false;
};

// The usage text, several lines, ending with a newline.
const char* RenderUsage();

// True with `out` filled, or false with one English sentence in `error` saying what is wrong.
// --help makes the rest of the line irrelevant (true, `out.help` set).
bool ParseRenderArguments(int argc, const char* const* argv, RenderArguments& out,
                          std::string& error);
