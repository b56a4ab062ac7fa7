/*
 * Reads the command line into a RenderArguments in one pass from left to right, stopping at the
 * first mistake with a sentence about it. Options with a plain number or a track list are driven
 * by two tables that pair a name with the field it fills; the others are handled one by one. Rules
 * that involve two options are checked after the pass, so the order on the line does not matter to
 * them. The output's extension is not looked at during parsing: OutputFormatProblem does that
 * separately, once the path and the rate are known, and fills in the format.
 */
#include "render/render_arguments.h"

#include <optional>
#include <string_view>

#include "player/audio_tags.h"
#include "player/song_export.h"

namespace {

// A whole number of at most nine digits (no sign, no blanks) between `low` and `high`.
bool ParseBounded(std::string_view text, int low, int high, int& out) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow. Leading zeros count as digits: "007" is 7.
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return false;
  // Written only on success, so a refused value leaves the field as it was.
  out = value;
  return true;
}

// Track numbers separated by commas, each from 0 to TRACK_COUNT - 1, added to `out`.
bool ParseTrackList(std::string_view text, TrackMask& out) {
  // Collected apart from `out`, so that a list with a bad entry adds none of its tracks.
  TrackMask tracks = 0;
  for (;;) {
    const size_t comma = text.find(',');
    int track = 0;
    // Without a comma the substr takes the whole rest. An empty piece is refused by ParseBounded,
    // so "", "3," and "1,,2" all fail, while "3,3" merely sets the same bit twice.
    if (!ParseBounded(text.substr(0, comma), 0, TRACK_COUNT - 1, track)) return false;
    tracks |= TrackBit(track);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Or-ed in and not assigned: "--mute 1 --mute 2,5" mutes tracks 1, 2 and 5.
  out |= tracks;
  return true;
}

// An option whose value is a track list. `field` says which mask of RenderArguments::mutes
// receives it, and `what` is the sentence for a missing or bad list.
struct ListOption {
  std::string_view name;
  const char* what;
  TrackMask TrackMuteState::*field;
};

const ListOption LIST_OPTIONS[] = {
    {"--mute", "--mute needs track numbers from 0 to 15 separated by commas",
     &TrackMuteState::muted},
    {"--solo", "--solo needs track numbers from 0 to 15 separated by commas",
     &TrackMuteState::soloed},
};

// The value of `name` given as "NAME VALUE" (taking the next argument) or "NAME=VALUE"; false
// when `arg` is another option. `has_value` tells whether a value was there at all.
bool MatchValueOption(std::string_view name, std::string_view arg, int argc,
                      const char* const* argv, int& i, std::string_view& value, bool& has_value) {
  if (arg == name) {
    if (i + 1 < argc) {
      // Moves the caller's loop index, so the value is not read again as an argument of its own.
      // The value may begin with "-", which "--ceiling -1" needs; for the same reason "--mute
      // --solo" takes "--solo" as the list, and the list parser then refuses it.
      value = argv[++i];
      has_value = true;
    }
    // Still a match when nothing follows: the caller sees `has_value` false and reports the
    // missing value instead of an unknown option.
    return true;
  }
  // The "=" must come right after the name, so "--loops=3" matches with the value "3" and
  // "--loopsy=3" does not. "--loops=" matches with an empty value that counts as given.
  if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    has_value = true;
    return true;
  }
  return false;
}

constexpr const char* LOUDNESS_WHAT =
    "--loudness needs an integrated loudness in LUFS from -30 to -5, such as -14";

// An option whose value is a whole number from `low` to `high`, both included, stored in the int
// member that `field` points to.
struct NumberOption {
  std::string_view name;
  int low, high;
  const char* what;  // the sentence for a bad value
  int RenderArguments::*field;
};

// The sentences spell out the limits as text, as does RenderUsage, so a change to one of the
// constants has to be carried into both by hand.
const NumberOption NUMBER_OPTIONS[] = {
    {"--loops", EXPORT_MIN_PASSES, EXPORT_MAX_PASSES,
     "--loops needs a whole number of passes from 1 to 99", &RenderArguments::passes},
    {"--rate", MIN_MIX_RATE, MAX_MIX_RATE, "--rate needs a sample rate in Hz from 8000 to 192000",
     &RenderArguments::rate},
    {"--quality", MIN_AUDIO_QUALITY, MAX_AUDIO_QUALITY,
     "--quality needs a whole number from 0 (smallest file) to 10 (best sound)",
     &RenderArguments::quality},
};

}  // namespace

std::string OutputFormatProblem(const std::string& output, int rate, AudioFormat& format) {
  const std::optional<AudioFormat> found = AudioFormatForPath(output);
  if (!found) {
    return "cannot write '" + output + "': its extension must be one of " + AUDIO_EXTENSIONS_TEXT;
  }
  // Set before the rate is checked, so `format` is also filled when the sentence returned is about
  // the rate.
  format = *found;
  if (FormatHoldsRate(format, rate)) return "";
  const AudioFormatInfo& info = FormatInfo(format);
  return std::string(info.name) + " files hold " + RatesText(format) + " Hz only, not --rate " +
         std::to_string(rate);
}

// -6 to 0 dB: an optional sign, one digit, at most one decimal ("-1", "-1.5", "0", "-6.0").
bool ParseCeiling(std::string_view text, double& db) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const bool digit_only = text.size() == 1;
  const bool with_decimal = text.size() == 3 && text[1] == '.';
  // The length test comes first and guards the reads of text[0] and text[2]: an empty text, or a
  // sign alone, stops here.
  if (!(digit_only || with_decimal) || text[0] < '0' || text[0] > '9') return false;
  if (with_decimal && (text[2] < '0' || text[2] > '9')) return false;
  // Counted in whole tenths so that the range check is exact: "-1.5" gives 15 and is stored as
  // -1.5, "-6.0" gives 60 and passes, "-6.1" gives 61 and is refused. Without a minus only zero
  // passes, so "0" and "+0.0" are fine and "1" is not.
  const int tenths = (text[0] - '0') * 10 + (with_decimal ? text[2] - '0' : 0);
  if (tenths > 60 || (!negative && tenths > 0)) return false;
  db = -tenths / 10.0;
  return true;
}

// Goes to stdout for --help and to stderr after a bad argument. The defaults and ranges are
// written out here and do not follow the constants.
const char* RenderUsage() {
  return "Usage: murvane-render SONG.mrv OUT.EXT [--loops N] [--rate HZ] [--mute LIST]\n"
         "                     [--solo LIST] [--quality Q] [--stems] [--no-limit]\n"
         "                     [--ceiling DB] [--title TEXT] [--game-loop]\n"
         "                     [--loudness LUFS] [--quiet]\n"
         "Renders a Murvane song into a 16-bit stereo audio file as Play from the first measure\n"
         "sounds it: to the loop end, then the loop range again until N passes are played,\n"
         "then the last notes ring out. A song without a loop range plays to its last note.\n"
         "The extension of OUT.EXT (in either case) names the format:\n"
         "  .wav  WAV (16-bit PCM)        .flac FLAC (16-bit, lossless)\n"
         "  .ogg  Ogg Vorbis              .opus Opus (48000 Hz only)\n"
         "  .mp3  MP3 (MPEG layer III, variable bitrate; 8000, 11025, 12000, 16000, 22050,\n"
         "        24000, 32000, 44100 or 48000 Hz)\n"
         "  --loops N   passes of the loop range, 1 to 99 (default 1)\n"
         "  --rate HZ   sample rate of the file, 8000 to 192000 (default 48000)\n"
         "  --mute LIST tracks left silent: numbers 0 to 15 separated by commas (0-7 melody,\n"
         "              8-15 drums)\n"
         "  --solo LIST the only tracks that sound, muted or not\n"
         "  --quality Q quality of .ogg, .opus and .mp3 files, 0 (smallest file) to 10 (best\n"
         "              sound), default 7 (a good listening quality); .wav and .flac are\n"
         "              lossless and always hold the exact samples, so it has no effect on them\n"
         "  --stems     instead of the mix, one file per track that holds a note, named\n"
         "              OUT-00.EXT to OUT-15.EXT: each is that track's part of the mix, as long\n"
         "              as the mix (with --mute or --solo, only the tracks that sound), never\n"
         "              limited, so that added up they are the mix before its limiter; a track\n"
         "              that sounds nowhere within the steps played gets none (a line says so)\n"
         "  --no-limit  no limiter: loud passages clip at full scale instead of being held\n"
         "              under the ceiling\n"
         "  --ceiling DB the limiter's ceiling in dB of true peak (the waveform between the\n"
         "              samples included), -6 to 0, default -1 (at most one decimal: -1.5)\n"
         "  --title TEXT the file's title tag (default: the song's file name without its\n"
         "              extension); every file also names Murvane and its version\n"
         "  --game-loop for a game's music: the intro, then one pass of the loop range as it\n"
         "              sounds from the second pass on, and no ring-out; the loop is marked\n"
         "              for players to repeat (LOOPSTART/LOOPLENGTH/LOOPEND in .ogg, .opus\n"
         "              and .flac, a smpl loop in .wav; controller 111 and loopStart/loopEnd\n"
         "              markers in .mid); not with --loops, not for .mp3\n"
         "  --loudness LUFS  the whole mix scaled, before the limiter, to this integrated\n"
         "              loudness (EBU R128), -30 to -5, e.g. -14; stems get the mix's gain\n"
         "  --quiet     no progress line, and no last line with the file's loudness (LUFS)\n"
         "              and true peak (dBTP)\n"
         "  --help      this text\n"
         "  --version   the program's version\n"
         "OUT.mid (or .midi, in any case) writes the notes as a standard MIDI file instead:\n"
         "the same steps and passes, a track per track that plays notes (--rate and\n"
         "--no-limit do not apply). OUT.mrv saves the song itself.\n"
         "SONG.mid (or .midi) imports a standard MIDI file as the song: its notes put on the\n"
         "steps of the grid that fits them best; the last line says what was left out.\n"
         "An existing output file is replaced only when every new file is complete.\n";
}

bool ParseRenderArguments(int argc, const char* const* argv, RenderArguments& out,
                          std::string& error) {
  // Starts from the defaults, so nothing of an earlier parse into the same object remains, in
  // particular no track masks, which are only ever added to.
  out = RenderArguments{};
  bool passes_given = false;
  std::string files[2];
  int file_count = 0;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is too short to be an option and counts as a file name, as does everything after
    // "--".
    if (!options_end && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_end = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        out.help = true;
        // Returns at once with both paths still empty, so the caller has to test `help` and
        // `version` before using them. A mistake further left on the line has already been
        // reported by then.
        return true;
      }
      if (arg == "--version") {
        out.version = true;
        return true;
      }
      if (arg == "--quiet" || arg == "-q") {
        out.quiet = true;
        continue;
      }
      if (arg == "--no-limit") {
        out.limit = false;
        continue;
      }
      if (arg == "--stems") {
        out.stems = true;
        continue;
      }
      if (arg == "--game-loop") {
        out.game_loop = true;
        continue;
      }
      std::string_view value;
      bool has_value = false;
      if (MatchValueOption("--ceiling", arg, argc, argv, i, value, has_value)) {
        if (!has_value || !ParseCeiling(value, out.ceiling_db)) {
          error = "--ceiling needs a number of dB from -6 to 0 (the limiter's true-peak ceiling)";
          // The refused text is quoted only if there was one; for an option at the end of the line
          // the sentence stands alone.
          if (has_value) error += " (not '" + std::string(value) + "')";
          return false;
        }
        continue;
      }
      if (MatchValueOption("--title", arg, argc, argv, i, value, has_value)) {
        out.title = std::string(value);
        if (!has_value || value.empty() || !IsUtf8(out.title)) {
          error = "--title needs a text in UTF-8 (the file's title tag)";
          return false;
        }
        continue;
      }
      if (MatchValueOption("--loudness", arg, argc, argv, i, value, has_value)) {
        double lufs = 0;
        if (!has_value || !ParseLoudnessTarget(value, lufs)) {
          error = LOUDNESS_WHAT;
          if (has_value) error += " (not '" + std::string(value) + "')";
          return false;
        }
        // Stored only when valid, so an empty optional means that the option was not given.
        out.loudness = lufs;
        continue;
      }
      const NumberOption* option = nullptr;
      const ListOption* list = nullptr;
      for (const NumberOption& o : NUMBER_OPTIONS) {
        if (MatchValueOption(o.name, arg, argc, argv, i, value, has_value)) {
          option = &o;
          break;
        }
      }
      for (const ListOption& o : LIST_OPTIONS) {
        // The test of `option` skips this table once a number option has matched.
        if (!option && MatchValueOption(o.name, arg, argc, argv, i, value, has_value)) {
          list = &o;
          break;
        }
      }
      if (list) {
        if (!has_value || !ParseTrackList(value, out.mutes.*list->field)) {
          error = list->what;
          if (has_value) error += " (not '" + std::string(value) + "')";
          return false;
        }
        continue;
      }
      if (!option) {
        error = "unknown option '" + std::string(arg) + "'";
        return false;
      }
      if (!has_value || !ParseBounded(value, option->low, option->high, out.*option->field)) {
        error = option->what;
        if (has_value) error += " (not '" + std::string(value) + "')";
        return false;
      }
      // Remembered apart from the value, because "--loops 1" equals the default and could not be
      // told from no --loops at all.
      passes_given = passes_given || option->field == &RenderArguments::passes;
      continue;
    }
    if (file_count == 2) {
      error = "one song and one output file only: '" + std::string(arg) + "' is a third";
      return false;
    }
    files[file_count++] = std::string(arg);
  }
  if (file_count == 0) {
    error = "missing the song file and the output file";
    return false;
  }
  if (file_count == 1) {
    error = "missing the output file";
    return false;
  }
  // Checked after the loop, so the two options clash in either order.
  if (out.game_loop && passes_given) {
    error = "--game-loop writes the loop once, marked for a player to repeat: leave out --loops";
    return false;
  }
  out.song_path = files[0];
  out.output_path = files[1];
  return true;
}
