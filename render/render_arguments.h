#pragma once
// The command line of murvane-render: SONG.mrv OUT.wav (or OUT.mid) [--loops N] [--rate HZ]
// [--mute LIST] [--solo LIST] [--no-limit] [--quiet] [--help]. A LIST is track numbers 0-15
// separated by commas; given more than once, the lists add up. Options may come before, between or
// after the two files; "--" ends the options, so that a file name may begin with "-".

#include <string>

#include "platform/audio/mixer.h"
#include "player/track_mute.h"

struct RenderArguments {
  std::string song_path;
  std::string output_path;
  int passes = 1;
  int rate = DEFAULT_MIX_RATE;
  TrackMuteState mutes;  // SoundingTracks(mutes) is what the file holds
  bool limit = true;     // the limiter on the mix; --no-limit clips at full scale instead
  bool quiet = false;
  bool help = false;
};

// The usage text, several lines, ending with a newline.
const char* RenderUsage();

// True with `out` filled, or false with one English sentence in `error` saying what is wrong.
// --help makes the rest of the line irrelevant (true, `out.help` set).
bool ParseRenderArguments(int argc, const char* const* argv, RenderArguments& out,
                          std::string& error);
