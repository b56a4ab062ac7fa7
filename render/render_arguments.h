#pragma once
// The command line of murvane-render: SONG.mrv OUT.EXT (or OUT.mid) [--loops N] [--rate HZ]
// [--mute LIST] [--solo LIST] [--quality Q] [--stems] [--no-limit] [--ceiling DB] [--title TEXT]
// [--game-loop] [--loudness LUFS] [--quiet] [--help] [--version]. OUT's extension names the
// audio format (player/audio_format.h) or a MIDI file. A LIST is track numbers 0-15 separated by
// commas; given more than once, the lists add up. Options may come before, between or after the two
// files; "--" ends the options, so that a file name may begin with "-".

#include <optional>
#include <string>
#include <string_view>

#include "platform/audio/mixer.h"
#include "platform/audio/peak_limiter.h"
#include "player/audio_format.h"
#include "player/track_mute.h"

struct RenderArguments {
  std::string song_path;
  std::string output_path;
  int passes = 1;
  int rate = DEFAULT_MIX_RATE;
  int quality = DEFAULT_AUDIO_QUALITY;
  AudioFormat format = AudioFormat::WAV;  // from the output's extension
  bool stems = false;                     // one file per track instead of the mix
  TrackMuteState mutes;                   // SoundingTracks(mutes) is what the file holds
  bool limit = true;  // the limiter on the mix; --no-limit clips at full scale instead
  double ceiling_db = LIMITER_DEFAULT_CEILING_DB;  // --ceiling: the limiter's, in dBTP
  std::string title;  // --title: the file's title tag in place of the song's file name
  // --game-loop: the intro and one pass of the loop, the loop marked in the file (never with
  // --loops)
  bool game_loop = false;
  std::optional<double> loudness;  // --loudness: the integrated loudness the mix is brought to
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// A --ceiling value: -6 to 0 with at most one decimal.
bool ParseCeiling(std::string_view text, double& db);

// The usage text, several lines, ending with a newline.
const char* RenderUsage();

// What is wrong with writing `output` at `rate` (an extension that names no format, a rate
// the format cannot hold) in one English sentence, or "" with `format` set.
std::string OutputFormatProblem(const std::string& output, int rate, AudioFormat& format);

// True with `out` filled, or false with one English sentence in `error` saying what is wrong.
// --help and --version make the rest of the line irrelevant (true, `out.help` or `out.version`
// set).
bool ParseRenderArguments(int argc, const char* const* argv, RenderArguments& out,
                          std::string& error);
