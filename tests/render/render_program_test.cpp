// murvane-render as a user runs it: arguments and files against the exit code, the first line
// on stderr and what is left in the folder; its WAV against an offline render of the same
// steps; and its progress line.

#include <gtest/gtest.h>

#include "render/render_arguments.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bench/dense_song.h"
#include "platform/audio/mixer.h"
#include "player/song_export.h"
#include "player/song_render.h"
#include "render/progress_line.h"
#include "render/render_arguments.h"
#include "render/render_program.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/render/export_fixture.h"
#include "tests/render/file_loudness.h"
#include "tests/render/sound_file_reader.h"

namespace {

using namespace export_test;

// Runs murvane-render on the demo song in scratch folders and compares exit code, both output
// streams and the files left with what the command line calls for. One table covers good and
// refused command lines; further tests compare samples with a render made in this process, and
// printed loudness figures with ones measured from the files. Progress and --quiet are tested on a
// fake clock with stderr caught in memory. The last tests call the argument parser alone. The
// sound device and the current folder belong to the whole process, so tests that change them put
// them back at their end.
constexpr uint64_t DEMO_STEP_FRAMES = 2928;  // 61 ms at 48 kHz
// Written to old.wav before each case and compared after each run that should write nothing.
const char* const OLD_CONTENTS = "an older file that must survive a refused run";

// NEW_WAV stands for a sound file of whatever format the name asks for, FLAC, Ogg, Opus and MP3
// included. UNCHANGED also covers --help and --version, which succeed without touching the folder.
enum class Output { UNCHANGED, NEW_WAV };

// One command line and what it must lead to. Writes() and Refused() fill the fields by position,
// so a field added or moved here has to be moved in both of them too.
struct Case {
  const char* what;
  std::vector<std::string> args;
  int code = 0;
  std::string first_error_line;  // "" when stderr stays empty; NEW_WAV: how it begins
  // True when the usage line must come second on stderr, which Refused() ties to exit code 2.
  bool usage_follows = false;
  Output output = Output::UNCHANGED;
  const char* output_name = "";  // NEW_WAV: the file written
  uint64_t frames = 0;           // NEW_WAV: its length
  int rate = 0;                  // NEW_WAV: its rate
};

// A run that writes `name`, `frames` long at `rate`, and says so on its one line (unless
// --quiet).
Case Writes(const char* what, std::vector<std::string> args, const char* name, uint64_t frames,
            int rate) {
  // Looked up before args is moved into the result below, after which it could no longer be
  // searched.
  const bool quiet = std::find(args.begin(), args.end(), "--quiet") != args.end();
  // Stops after "(0:" because the runs in the table last under a minute: one pass is 48 steps of
  // 61 ms, 2.928 s, and three passes are 112 steps, 6.832 s. The rest of the line is checked in a
  // test of its own.
  const std::string line = quiet ? "" : "murvane-render: wrote '" + std::string(name) + "' (0:";
  return {what, std::move(args), 0, line, false, Output::NEW_WAV, name, frames, rate};
}

// A run that ends with `code` and `line`, leaving the folder as it was.
Case Refused(const char* what, std::vector<std::string> args, int code, std::string line) {
  // Code 2 is a wrong command line and brings the usage line with it; code 1 is trouble with a
  // file and gives the message alone. Code 0 serves --help and --version, whose text goes to
  // stdout, so their line is empty.
  return {what, std::move(args), code, std::move(line), code == 2, Output::UNCHANGED, "", 0, 0};
}

// Every case starts in a folder with the demo song, a refused song, a cut-off song, an older
// output, and an empty sub-folder.
void PrepareFolder(const fs::path& dir) {
  Song song;
  MakeDemoSong(song);
  WriteSongFile(song, dir / "song.mrv");
  // Fails at the first look at its contents, unlike cut.mrv, which starts as a good song does.
  std::ofstream(dir / "bad.mrv") << "a text file, not a song";
  const std::vector<uint8_t> whole = EncodeSongFile(song);
  // Eight bytes short at the end, so the beginning still reads as a song and the loader gets as
  // far as the events before it finds the file too short.
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 8);
  WriteBytes(dir / "cut.mrv", cut);
  std::ofstream(dir / "old.wav") << OLD_CONTENTS;
  // Serves as a song that is a folder, and as an output name without an extension.
  fs::create_directory(dir / "sub");
  // Its extension is a valid one, so the refusal comes from its being a folder and not from its
  // name.
  fs::create_directory(dir / "sub.wav");
  fs::create_directory(dir / "out-01.wav");  // stands where track 1's stem would go
  WriteSongFile(song, dir / "mix-08.wav");   // a song named like a stem
}

// Each case gets a fresh folder, so an output of one cannot hide a fault in the next.
TEST(RenderProgram, ArgumentsAndFilesGiveTheExitCodeTheMessageAndTheOutput) {
  // Only the first line of the usage text, which --help prints on stdout and a wrong command line
  // repeats on stderr after its message.
  const std::string usage =
      "Usage: murvane-render SONG.mrv OUT.EXT [--loops N] [--rate HZ] [--mute LIST]";
  // Most refusals name old.wav as output, so a program that opened its output before checking
  // would be caught. At 22050 Hz the expected length is rounded down once for the whole song: 48 x
  // 1345.05 = 64562.4 gives 64562, where cutting each step to 1345 frames would give 64560. The
  // --version case also holds an unknown option, which must not turn it into an error.
  const Case cases[] = {
      Writes("a good song", {"song.mrv", "new.wav"}, "new.wav", DemoSteps(1) * DEMO_STEP_FRAMES,
             48000),
      Writes("three passes", {"song.mrv", "new.wav", "--loops", "3"}, "new.wav",
             DemoSteps(3) * DEMO_STEP_FRAMES, 48000),
      // 61 ms at 22050 Hz is 1345.05 frames a step.
      Writes("options first, rate and quiet", {"--rate=22050", "--quiet", "song.mrv", "new.wav"},
             "new.wav", 64562, 22050),
      Writes("an existing output replaced", {"song.mrv", "old.wav"}, "old.wav",
             DemoSteps(1) * DEMO_STEP_FRAMES, 48000),
      Refused("help", {"--help"}, 0, ""),
      Refused("the version", {"song.mrv", "--version", "--fast"}, 0, ""),
      Refused("an unknown option", {"song.mrv", "old.wav", "--fast"}, 2,
              "murvane-render: unknown option '--fast'"),
      Refused("a missing argument", {"song.mrv"}, 2, "murvane-render: missing the output file"),
      Refused("no argument", {}, 2, "murvane-render: missing the song file and the output file"),
      Refused("a third file", {"song.mrv", "old.wav", "more.wav"}, 2,
              "murvane-render: one song and one output file only: 'more.wav' is a third"),
      Refused("no passes", {"song.mrv", "old.wav", "--loops", "0"}, 2,
              "murvane-render: --loops needs a whole number of passes from 1 to 99 (not '0')"),
      Refused("too many passes", {"song.mrv", "old.wav", "--loops=100"}, 2,
              "murvane-render: --loops needs a whole number of passes from 1 to 99 (not '100')"),
      Refused("a value missing", {"song.mrv", "old.wav", "--loops"}, 2,
              "murvane-render: --loops needs a whole number of passes from 1 to 99"),
      Refused("a rate too low", {"song.mrv", "old.wav", "--rate", "4000"}, 2,
              "murvane-render: --rate needs a sample rate in Hz from 8000 to 192000 (not '4000')"),
      Refused("a rate that is no number", {"song.mrv", "old.wav", "--rate", "48k"}, 2,
              "murvane-render: --rate needs a sample rate in Hz from 8000 to 192000 (not '48k')"),
      Refused("a track past 15", {"song.mrv", "old.wav", "--mute", "3,16"}, 2,
              "murvane-render: --mute needs track numbers from 0 to 15 separated by commas (not "
              "'3,16')"),
      Refused("an empty entry in a list", {"song.mrv", "old.wav", "--solo=1,,2"}, 2,
              "murvane-render: --solo needs track numbers from 0 to 15 separated by commas (not "
              "'1,,2')"),
      Refused("a list with no value", {"song.mrv", "old.wav", "--mute"}, 2,
              "murvane-render: --mute needs track numbers from 0 to 15 separated by commas"),
      Refused("a signed track", {"song.mrv", "old.wav", "--mute", "-1"}, 2,
              "murvane-render: --mute needs track numbers from 0 to 15 separated by commas (not "
              "'-1')"),
      Refused("the song as its own output", {"song.mrv", "./song.mrv"}, 2,
              "murvane-render: the output './song.mrv' is the song file itself"),
      Refused("a missing song", {"nosuch.mrv", "old.wav"}, 1,
              "murvane-render: cannot load 'nosuch.mrv': no such file"),
      Refused("a folder as the song", {"sub", "old.wav"}, 1,
              "murvane-render: cannot load 'sub': it is a folder"),
      Refused("a refused song", {"bad.mrv", "old.wav"}, 1,
              "murvane-render: cannot load 'bad.mrv': not a Murvane song file"),
      Refused("a cut-off song", {"cut.mrv", "old.wav"}, 1,
              "murvane-render: cannot load 'cut.mrv': damaged: the file ends before its events do"),
      Refused("an output in a folder that does not exist", {"song.mrv", "nosuch/out.wav"}, 1,
              "murvane-render: cannot write 'nosuch/out.wav': the folder 'nosuch' does not exist"),
      Refused("a folder as the output", {"song.mrv", "sub.wav"}, 1,
              "murvane-render: cannot write 'sub.wav': it is a folder"),
      Writes("FLAC in upper case", {"song.mrv", "new.FLAC"}, "new.FLAC",
             DemoSteps(1) * DEMO_STEP_FRAMES, 48000),
      Writes("Opus at its own rate", {"song.mrv", "new.opus", "--rate", "48000"}, "new.opus",
             DemoSteps(1) * DEMO_STEP_FRAMES, 48000),
      // 61 ms at 22050 Hz is 1345.05 frames a step.
      Writes("MP3 at an MPEG rate and a low quality",
             {"song.mrv", "new.mp3", "--rate=22050", "--quality", "2"}, "new.mp3", 64562, 22050),
      Writes("Ogg Vorbis at the best quality", {"song.mrv", "new.ogg", "--quality=10"}, "new.ogg",
             DemoSteps(1) * DEMO_STEP_FRAMES, 48000),
      Refused("an extension of no format", {"song.mrv", "old.aiff"}, 2,
              "murvane-render: cannot write 'old.aiff': its extension must be one of .wav, "
              ".flac, .ogg, .opus, .mp3"),
      Refused("no extension", {"song.mrv", "sub"}, 2,
              "murvane-render: cannot write 'sub': its extension must be one of .wav, .flac, "
              ".ogg, .opus, .mp3"),
      Refused("Opus at another rate", {"song.mrv", "old.opus", "--rate", "44100"}, 2,
              "murvane-render: Opus files hold 48000 Hz only, not --rate 44100"),
      Refused("MP3 at a rate MPEG has not", {"song.mrv", "old.mp3", "--rate", "96000"}, 2,
              "murvane-render: MP3 files hold 8000, 11025, 12000, 16000, 22050, 24000, 32000, "
              "44100 and 48000 Hz only, not --rate 96000"),
      Refused("a quality past 10", {"song.mrv", "old.ogg", "--quality", "11"}, 2,
              "murvane-render: --quality needs a whole number from 0 (smallest file) to 10 (best "
              "sound) (not '11')"),
      Refused("a stem in the way", {"song.mrv", "out.wav", "--stems"}, 1,
              "murvane-render: cannot write 'out-01.wav': it is a folder"),
      Refused("a stem that is the song", {"mix-08.wav", "mix.wav", "--stems"}, 2,
              "murvane-render: the stem 'mix-08.wav' would be the song file itself"),
      Writes("a loudness target", {"song.mrv", "new.wav", "--loudness", "-23.5"}, "new.wav",
             DemoSteps(1) * DEMO_STEP_FRAMES, 48000),
      Refused("a loudness too loud", {"song.mrv", "old.wav", "--loudness=-4"}, 2,
              "murvane-render: --loudness needs an integrated loudness in LUFS from -30 to -5, "
              "such as -14 (not '-4')"),
      Refused("a loudness with two decimals", {"song.mrv", "old.wav", "--loudness", "-14.25"}, 2,
              "murvane-render: --loudness needs an integrated loudness in LUFS from -30 to -5, "
              "such as -14 (not '-14.25')"),
      Refused("a loudness without its sign", {"song.mrv", "old.wav", "--loudness", "14"}, 2,
              "murvane-render: --loudness needs an integrated loudness in LUFS from -30 to -5, "
              "such as -14 (not '14')"),
      Refused("a loudness with no value", {"song.mrv", "old.wav", "--loudness"}, 2,
              "murvane-render: --loudness needs an integrated loudness in LUFS from -30 to -5, "
              "such as -14"),
      Refused("stems of a MIDI file", {"song.mrv", "out.mid", "--stems"}, 2,
              "murvane-render: --stems writes audio files; a MIDI file holds every track already"),
  };
  ScratchFolder scratch;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch.path() / std::to_string(n++);
    fs::create_directory(dir);
    PrepareFolder(dir);
    // Kept to show that no run alters its song, not even the one that names it as its own output.
    const std::vector<uint8_t> song_before = ReadAll(dir / "song.mrv");
    std::vector<std::string> names = FolderNames(dir);

    const RunResult r = RunRenderProgram(c.args, dir);

    EXPECT_EQ(r.code, c.code);
    if (c.output == Output::NEW_WAV) {
      // Compares only as many characters as the expected beginning has. With --quiet that is none,
      // and this check passes on any text.
      EXPECT_EQ(FirstLine(r.err).substr(0, c.first_error_line.size()), c.first_error_line);
      // Closes that gap: a quiet run must have an empty first line, and a run that is not quiet
      // must have some text.
      EXPECT_EQ(FirstLine(r.err).empty(), c.first_error_line.empty()) << r.err;
    } else {
      EXPECT_EQ(FirstLine(r.err), c.first_error_line);
    }
    // Skips the first line and its newline. The minimum keeps the start within the text: with an
    // empty stderr the start would be 1, past the end, and substr would throw; it becomes 0 and
    // gives "".
    const std::string second_line =
        FirstLine(r.err.substr(std::min(r.err.size(), FirstLine(r.err).size() + 1)));
    EXPECT_EQ(second_line, c.usage_follows ? usage : "");
    // Help and version are told from the arguments, as Case has no field for stdout. Other runs,
    // good or refused, must print nothing there.
    const bool help = c.args == std::vector<std::string>{"--help"};
    const bool version = c.args.size() > 1 && c.args[1] == "--version";
    EXPECT_EQ(FirstLine(r.out), help ? usage : version ? "murvane-render " MURVANE_VERSION : "");
    EXPECT_EQ(ReadAll(dir / "song.mrv"), song_before);
    // Nothing else appears in the folder: no temporary file, no half-written output.
    if (c.output == Output::NEW_WAV &&
        std::find(names.begin(), names.end(), c.output_name) == names.end()) {
      // A replaced output such as old.wav is in the list already and is not added again.
      names.push_back(c.output_name);
      std::sort(names.begin(), names.end());
    }
    EXPECT_EQ(FolderNames(dir), names);
    if (c.output == Output::NEW_WAV) {
      // Reads the written format back, so the lossy files too must have the exact frame count,
      // with nothing added by their encoders.
      const SoundFile file = ReadSoundFile(dir / c.output_name);
      EXPECT_EQ(file.rate, c.rate);
      EXPECT_EQ(file.channels, 2);
      EXPECT_EQ(file.Frames(), c.frames);
    } else {
      const std::vector<uint8_t> old = ReadAll(dir / "old.wav");
      EXPECT_EQ(std::string(old.begin(), old.end()), OLD_CONTENTS);
    }
  }
}

// The file of two passes holds exactly the frames of the steps the loop arithmetic gives, and
// they are the samples an offline render of those steps makes.
TEST(RenderProgram, TwoPassesEqualAnOfflineRenderOfTheSameSteps) {
  ScratchFolder scratch;
  Song song;
  MakeDemoSong(song);
  WriteSongFile(song, scratch / "song.mrv");
  // The reference is rendered in this process, which needs the wave table for itself.
  ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1);

  // 61 ms is a whole 2928 frames at 48000 Hz but 2690.1 at 44100 Hz, so the second rate shows
  // whether fractions of a frame are carried the same way in both renders.
  for (int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    const RunResult r = RunRenderProgram(
        {"song.mrv", "two.wav", "--loops", "2", "--rate", std::to_string(rate)}, scratch.path());
    ASSERT_EQ(r.code, 0) << r.err;
    Wav wav;
    ASSERT_TRUE(ReadWav(scratch / "two.wav", wav));

    // The second turn finds the device still open at the first turn's rate, so it is closed before
    // being opened at the new one. The voices are then built on the open device, ahead of the
    // render.
    SoundShutdown();
    ASSERT_EQ(SoundInit(SoundOutput::OFFLINE, rate), 1);
    BuildSongVoices(song);
    // 234240 frames at 48000 Hz and 215208 at 44100 Hz.
    const uint64_t frames = FramesForSteps(song, DemoSteps(2));
    // 80 steps of 61 ms; a fractional frame count per step at 44.1 kHz.
    EXPECT_NEAR(double(frames), 80.0 * 61.0 * rate / 1000.0, 1.0);
    std::vector<int16_t> reference;
    ASSERT_EQ(RenderSong(song, 0, frames, reference), 1);

    // A different length ends the test here, before the samples are compared.
    ASSERT_EQ(wav.Frames(), frames);
    // Sample for sample, with no tolerance. A mismatch says only that the two differ.
    EXPECT_TRUE(wav.samples == reference);
    // Not a silent comparison: the intro and both passes sound.
    int64_t peak = 0;
    // Widened to int before abs, since the lowest sample, -32768, has no positive counterpart in
    // 16 bits.
    for (int16_t s : wav.samples)
      peak = std::max<int64_t>(peak, std::abs(int(s)));
    // About a tenth of full scale; two silent renders would be equal too and prove nothing.
    EXPECT_GT(peak, 3000);
  }
  // Leaves no device open for the tests that follow.
  SoundShutdown();
}

// The line a finished render ends with names the file, its length, and its loudness and true
// peak, which are the file's own as libebur128 measures the file read back: to the tenth with
// the limiter on and off, in WAV and FLAC; the lossy files' decoded figures lie near them.
TEST(RenderProgram, ItsLastLineGivesTheFilesLoudnessAndTruePeak) {
  ScratchFolder scratch;
  Song song;
  MakeDemoSong(song);
  WriteSongFile(song, scratch / "song.mrv");
  // The figures are printed to a tenth, so 0.05 is the most that rounding alone can put between
  // them and the measured ones. The Ogg file decodes to slightly different samples and is given
  // 0.3.
  const struct {
    std::vector<std::string> args;
    const char* name;
    double tolerance;  // of the decoded file's figures
  } cases[] = {
      {{"song.mrv", "limited.wav", "--loops", "3"}, "limited.wav", 0.05},
      {{"song.mrv", "clipped.flac", "--no-limit", "--rate", "44100"}, "clipped.flac", 0.05},
      {{"song.mrv", "lossy.ogg"}, "lossy.ogg", 0.3},
      {{"song.mrv", "ceiling.wav", "--ceiling", "-6"}, "ceiling.wav", 0.05},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunRenderProgram(c.args, scratch.path());
    ASSERT_EQ(r.code, 0) << r.err;
    std::string last = r.err;
    // Must hold before the next line, as pop_back on an empty string is undefined.
    ASSERT_FALSE(last.empty());
    last.pop_back();  // its newline
    // Keeps what follows the last newline left. With a single line rfind finds none and returns
    // npos, and npos + 1 wraps to 0, which keeps the whole text.
    last = last.substr(last.rfind('\n') + 1);
    const SoundFile file = ReadSoundFile(scratch / c.name);
    const Loudness measured = LoudnessOfSamples(file.samples, file.rate);
    char duration[32];
    // Takes the frame count of the file read back, so a wrong length in the message shows up as a
    // different duration.
    FormatDuration(file.Frames(), file.rate, duration, sizeof duration);
    const std::string start = "murvane-render: wrote '" + std::string(c.name) + "' (" + duration +
                              "): integrated " + "loudness ";
    // Has to pass before the numbers are read, because the scan below starts at this offset and
    // must not start past the end of the line.
    ASSERT_EQ(last.substr(0, start.size()), start) << last;
    double lufs = 0, dbtp = 0;
    // The count of 2 covers the two numbers only; sscanf does not report whether the text after
    // the last one matched. The check of the last five characters below does that, and shows that
    // nothing follows the unit.
    ASSERT_EQ(
        std::sscanf(last.c_str() + start.size(), "%lf LUFS, true peak %lf dBTP", &lufs, &dbtp), 2)
        << last;
    EXPECT_NEAR(lufs, measured.integrated_lufs, c.tolerance);
    EXPECT_NEAR(dbtp, measured.true_peak_dbtp, c.tolerance);
    // Rules out a nearly silent file, on which the two measurements might agree without meaning
    // much.
    EXPECT_GT(lufs, -40);
    EXPECT_EQ(last.substr(last.size() - 5), " dBTP");
    if (std::string(c.name) == "ceiling.wav") {
      // The 0.06 allows for the small differences of measuring; a peak of -5.94 dBTP still passes.
      EXPECT_LE(measured.true_peak_dbtp, -6.0 + 0.06);  // held at the ceiling asked for
    }
  }
}

// With --stems a track whose notes all lie beyond the steps played gets no file, and a line
// says so (also with --quiet); the last line gives the range of the stems' loudness and their
// highest true peak, as libebur128 measures the files. With only such tracks, nothing is
// written and the program fails.
TEST(RenderProgram, StemsNameTheTracksLeftOutAndEndWithTheirFigures) {
  ScratchFolder scratch;
  Song song;
  MakeDemoSong(song);
  // Added to a track that has no notes in the demo, so track 3 has this one note and no other
  // reason to sound.
  SetList(song, 3, {{DEMO_LOOP_END + 4, 50, 4, 200, 6}});  // never reached: the loop jumps back
  WriteSongFile(song, scratch / "song.mrv");
  const std::string left_out =
      "murvane-render: track 3 sounds nowhere within the steps played, so no stem was written "
      "for it";

  RunResult r = RunRenderProgram({"song.mrv", "out.wav", "--stems"}, scratch.path());
  ASSERT_EQ(r.code, 0) << r.err;
  // Compares the whole folder: no out-03.wav for the track left out, and no out.wav either, as
  // that name only serves to form the stems' names.
  EXPECT_EQ(FolderNames(scratch.path()),
            (std::vector<std::string>{"out-00.wav", "out-01.wav", "out-08.wav", "out-09.wav",
                                      "song.mrv"}));
  EXPECT_EQ(FirstLine(r.err), left_out);
  // Starting from the infinities lets the first stem set all three values, whatever its level.
  double quietest = HUGE_VAL, loudest = -HUGE_VAL, peak = -HUGE_VAL;
  uint64_t frames = 0;
  for (const char* name : {"out-00.wav", "out-01.wav", "out-08.wav", "out-09.wav"}) {
    const SoundFile file = ReadSoundFile(scratch / name);
    const Loudness l = LoudnessOfSamples(file.samples, file.rate);
    quietest = std::min(quietest, l.integrated_lufs);
    loudest = std::max(loudest, l.integrated_lufs);
    peak = std::max(peak, l.true_peak_dbtp);
    // Each stem overwrites this, so the last one's length stands for them all in the expected
    // line.
    frames = file.Frames();
  }
  char duration[32];
  FormatDuration(frames, 48000, duration, sizeof duration);
  const std::string start = "murvane-render: wrote 4 stems beside 'out.wav' (" +
                            std::string(duration) + "): integrated loudness ";
  // The line right after the one about track 3, so anything printed between the two would fail the
  // match that follows.
  const std::string last = FirstLine(r.err.substr(FirstLine(r.err).size() + 1));
  ASSERT_EQ(last.substr(0, start.size()), start) << r.err;
  double low = 0, high = 0, top = 0;
  ASSERT_EQ(std::sscanf(last.c_str() + start.size(), "%lf to %lf LUFS, true peak up to %lf dBTP",
                        &low, &high, &top),
            3)
      << last;
  EXPECT_NEAR(low, quietest, 0.05);
  EXPECT_NEAR(high, loudest, 0.05);
  EXPECT_NEAR(top, peak, 0.05);
  // The stems differ in loudness, so a line giving one figure twice would be caught.
  EXPECT_LT(low, high);

  r = RunRenderProgram({"song.mrv", "quiet.wav", "--stems", "--quiet"}, scratch.path());
  ASSERT_EQ(r.code, 0) << r.err;
  // Compared whole: the note about the missing track stays, and the line with the figures goes.
  EXPECT_EQ(r.err, left_out + "\n");

  // Listed after the two runs above, so it holds their stems as well; the run below must add
  // nothing to them.
  const std::vector<std::string> names = FolderNames(scratch.path());
  r = RunRenderProgram({"song.mrv", "solo.wav", "--stems", "--solo", "3"}, scratch.path());
  EXPECT_EQ(r.code, 1);
  // Here the message ends at "written", without "for it", and neither usage text nor a line of
  // figures follows.
  EXPECT_EQ(r.err,
            "murvane-render: track 3 sounds nowhere within the steps played, so no stem was "
            "written\n");
  EXPECT_EQ(FolderNames(scratch.path()), names);
}

// Seconds that move only when a test moves them. The clock functions below capture it by
// reference, so it has to outlive whatever reads it.
struct FakeClock {
  double now = 0;
};

// A stream in memory, for what the program writes on its error stream.
class CapturedStream {
 public:
  // open_memstream keeps the addresses of text_ and size_ and updates them as the stream is
  // flushed or closed, so the object must stay where it was built.
  CapturedStream() : file_(open_memstream(&text_, &size_)) {}
  ~CapturedStream() {
    // Closed before the buffer is freed, since closing flushes and may still write to it or move
    // it. The buffer belongs to the caller of open_memstream and is released with free.
    if (file_) std::fclose(file_);
    std::free(text_);
  }
  std::FILE* file() const { return file_; }
  std::string Text() {
    // text_ and size_ are up to date only after a flush, and a later write may move the buffer;
    // hence a copy is returned, and more can be written after it.
    std::fflush(file_);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  // Declared last because members are initialised in this order: text_ and size_ must have their
  // starting values before open_memstream is handed their addresses.
  std::FILE* file_;
};

// Plays a list of (seconds, frames done) pairs through a ProgressLine and returns what it wrote.
// The total is fixed at 96000 frames, 2 s at 48000 Hz.
std::string ProgressOutput(ProgressStyle style,
                           const std::vector<std::pair<double, uint64_t>>& updates) {
  CapturedStream out;
  FakeClock clock;
  // Built while the clock reads 0, so the times in the list are seconds since the render began.
  ProgressLine line(
      out.file(), 48000, [&clock] { return clock.now; }, style);
  for (auto [t, done] : updates) {
    // Set before Update, which is to see this time and not the previous one.
    clock.now = t;
    line.Update(done, 96000);
  }
  // Comes before the text is taken, so that whatever ends the line is part of the result.
  line.Finish();
  return out.Text();
}

// On a terminal one line is rewritten in place; where stderr is a log or a pipe, whole
// lines come every five seconds, and the end. Either way a render of under a second
// prints nothing.
TEST(RenderProgram, ProgressShowsOnlyForRendersLongerThanASecondInPlaceOrAsPlainLines) {
  // Complete at 0.99 s, just short of the second after which progress begins to show.
  const std::vector<std::pair<double, uint64_t>> short_render = {
      {0.0, 0}, {0.5, 48000}, {0.99, 96000}};
  // In place, the updates at 1.0, 5.9 and 6.1 s show; those at 1.1 and 6.0 come too soon after the
  // one before. As plain lines, 1.0 shows, then 6.0, five seconds later, and then the end at 6.1.
  // Percentages and times are cut, not rounded: 60000 of 96000 is 62.5% and prints as 62%, and its
  // 1.25 s as 0:01.
  const std::vector<std::pair<double, uint64_t>> long_render = {
      {0.5, 12000}, {1.0, 24000}, {1.1, 30000}, {5.9, 48000}, {6.0, 60000}, {6.1, 96000}};
  const struct {
    ProgressStyle style;
    std::vector<std::pair<double, uint64_t>> updates;
    std::string output;
  } cases[] = {
      {ProgressStyle::IN_PLACE, short_render, ""},
      {ProgressStyle::PLAIN_LINES, short_render, ""},
      {ProgressStyle::IN_PLACE, long_render,
       "\rmurvane-render: rendering  25% (0:00 of 0:02)"
       "\rmurvane-render: rendering  50% (0:01 of 0:02)"
       "\rmurvane-render: rendering 100% (0:02 of 0:02)\n"},
      {ProgressStyle::PLAIN_LINES, long_render,
       "murvane-render: rendering  25% (0:00 of 0:02)\n"
       "murvane-render: rendering  62% (0:01 of 0:02)\n"
       "murvane-render: rendering 100% (0:02 of 0:02)\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgressOutput(c.style, c.updates), c.output);
}

// The program run in this process on a clock that moves a second at every reading, so that
// every progress report comes long after the delay: --quiet keeps stderr empty all the same,
// and without it the console decides the form of the progress.
TEST(RenderProgram, QuietWritesNothingToStderrHoweverLongTheRenderTakes) {
  ScratchFolder scratch;
  Song song;
  MakeDemoSong(song);
  WriteSongFile(song, scratch / "song.mrv");
  fs::copy_file(MURVANE_WAVE_FILE, scratch / "Wave.dat");
  const fs::path old_folder = fs::current_path();
  // The arguments below are relative paths. The current folder is shared by the whole process, so
  // the old one is kept and set again at the end.
  fs::current_path(scratch.path());  // where the program finds Wave.dat and the song

  // Quiet is tried with and without a terminal, since either form of progress could break the
  // silence.
  const struct {
    bool quiet, terminal;
  } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.quiet ? "quiet" : "not quiet") + (c.terminal ? " terminal" : ""));
    CapturedStream err;
    FakeClock clock;
    int readings = 0;
    // Takes the place of the real stderr, the terminal test and the system clock. The first
    // reading gives 1.0, and each one after it a second more.
    const RenderConsole console{err.file(), c.terminal, [&] {
                                  ++readings;
                                  return clock.now += 1.0;
                                }};
    std::vector<const char*> argv = {"murvane-render", "song.mrv", "out.wav"};
    if (c.quiet) argv.push_back("--quiet");
    EXPECT_EQ(RunRender(int(argv.size()), argv.data(), console), 0);
    const std::string text = err.Text();
    if (c.quiet) {
      EXPECT_EQ(text, "");
    } else {
      // Shows that the clock did move during the render; otherwise missing progress would say
      // nothing about --quiet.
      EXPECT_GT(readings, 5) << "the render reads the clock as it goes";
      // One pass is 140544 frames, 2.928 s, shown as 0:02. The newline belongs to the match in
      // both forms, as the line rewritten in place is ended too.
      EXPECT_NE(text.find("rendering 100% (0:02 of 0:02)\n"), std::string::npos) << text;
      // A carriage return must be there on a terminal and must be missing elsewhere.
      EXPECT_EQ(text.find('\r') != std::string::npos, c.terminal) << text;
    }
    Wav wav;
    // Being quiet must not cost any sound: the file is complete in all four cases.
    ASSERT_TRUE(ReadWav(scratch / "out.wav", wav));
    EXPECT_EQ(wav.Frames(), DemoSteps(1) * DEMO_STEP_FRAMES);
  }
  fs::current_path(old_folder);
}

}  // namespace

namespace {

// Bit n of a mask stands for track n, so "0,15" gives 1 + 32768 = 32769. Options given twice add
// up, and a track listed twice sets its bit once. Track 3, both muted and soloed in the last case,
// stays in both masks: the parser records what was asked and does not settle which wins.
TEST(RenderArguments, MuteAndSoloListsAddUpToTheTracksTheyName) {
  struct Case {
    std::vector<const char*> args;
    TrackMask muted, soloed;
  };
  const Case cases[] = {
      {{"murvane-render", "a.mrv", "b.wav"}, 0, 0},
      {{"murvane-render", "a.mrv", "b.wav", "--mute", "0,15"}, TrackMask(1 | 1 << 15), 0},
      {{"murvane-render", "--mute=2", "a.mrv", "--mute", "9", "b.wav"},
       TrackMask(1 << 2 | 1 << 9),
       0},
      {{"murvane-render", "a.mrv", "b.wav", "--solo", "8,8,3", "--mute", "3"},
       TrackMask(1 << 3),
       TrackMask(1 << 8 | 1 << 3)},
  };
  for (const Case& c : cases) {
    RenderArguments out;
    std::string error;
    ASSERT_TRUE(ParseRenderArguments(int(c.args.size()), c.args.data(), out, error)) << error;
    EXPECT_EQ(out.mutes.muted, c.muted);
    EXPECT_EQ(out.mutes.soloed, c.soloed);
    // The two file names are found by their order among themselves, wherever options stand between
    // them.
    EXPECT_EQ(out.song_path, "a.mrv");
    EXPECT_EQ(out.output_path, "b.wav");
  }
}

}  // namespace

namespace {

// The value is passed as an argument of its own, so this also shows that one beginning with a
// minus sign is taken as the value and not as another option.
TEST(RenderArguments, CeilingTakesMinusSixToZeroDbWithOneDecimal) {
  struct Case {
    const char* value;
    bool ok;
    double db;
  };
  // The bounds themselves are accepted, and -6.1 is the first tenth past them. A plus sign, a
  // second decimal, a missing digit before the point and an empty value are refused, though a
  // plain number conversion would let some of these through.
  const Case cases[] = {{"-1", true, -1.0},   {"-1.5", true, -1.5}, {"0", true, 0.0},
                        {"-0", true, 0.0},    {"-6", true, -6.0},   {"-6.0", true, -6.0},
                        {"-0.3", true, -0.3}, {"-6.1", false, 0},   {"-7", false, 0},
                        {"1", false, 0},      {"+0.5", false, 0},   {"-1.25", false, 0},
                        {"", false, 0},       {"x", false, 0},      {"-.5", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::vector<const char*> args = {"murvane-render", "a.mrv", "b.wav", "--ceiling",
                                           c.value};
    RenderArguments out;
    std::string error;
    ASSERT_EQ(ParseRenderArguments(int(args.size()), args.data(), out, error), c.ok) << error;
    if (c.ok) {
      // Exact equality: "-0.3" must become the same double as the literal. Minus zero compares
      // equal to 0.0, so "-0" passes.
      EXPECT_EQ(out.ceiling_db, c.db);
    } else {
      // rfind with position 0 can match only at the start, which makes this a test of how the
      // message begins.
      EXPECT_EQ(error.rfind("--ceiling needs a number of dB from -6 to 0", 0), 0u) << error;
    }
  }
  RenderArguments out;
  std::string error;
  const std::vector<const char*> plain = {"murvane-render", "a.mrv", "b.wav"};
  ASSERT_TRUE(ParseRenderArguments(int(plain.size()), plain.data(), out, error));
  EXPECT_EQ(out.ceiling_db, LIMITER_DEFAULT_CEILING_DB);
  EXPECT_NE(std::string(RenderUsage()).find("  --ceiling DB "), std::string::npos);
}

// Values are attached with "=", so even the empty one and "--14" reach the option as its value.
TEST(RenderArguments, LoudnessTakesLufsFromMinus30ToMinus5WithOneDecimalAtMost) {
  const struct {
    const char* value;
    double lufs;  // NAN: refused
  } cases[] = {{"-14", -14},   {"-30", -30},    {"-5", -5},    {"-23.5", -23.5}, {"-5.0", -5},
               {"-30.1", NAN}, {"-4.9", NAN},   {"0", NAN},    {"-14.", NAN},    {"-.5", NAN},
               {"--14", NAN},  {"-14.55", NAN}, {"-1e1", NAN}, {"", NAN},        {"- 14", NAN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Holds the characters that args points into, so it has to live as long as args does.
    const std::string option = std::string("--loudness=") + c.value;
    const std::vector<const char*> args = {"murvane-render", "a.mrv", "b.wav", option.c_str()};
    RenderArguments out;
    std::string error;
    const bool ok = ParseRenderArguments(int(args.size()), args.data(), out, error);
    // NAN marks a refusal and is asked for with isnan, because it compares unequal even to itself.
    EXPECT_EQ(ok, !std::isnan(c.lufs)) << error;
    if (ok) {
      // Stops the test before an empty optional is dereferenced below.
      ASSERT_TRUE(out.loudness.has_value());
      EXPECT_EQ(*out.loudness, c.lufs);
    }
  }
  RenderArguments out;
  std::string error;
  const std::vector<const char*> none = {"murvane-render", "a.mrv", "b.wav"};
  ASSERT_TRUE(ParseRenderArguments(int(none.size()), none.data(), out, error));
  EXPECT_FALSE(out.loudness.has_value()) << "off unless asked";
}

// A target the peaks do not allow is said on the last line.
TEST(RenderProgram, ALoudnessTargetBeyondThePeaksIsSaidOnTheLastLine) {
  ScratchFolder scratch;
  Song song;
  MakeDemoSong(song);
  WriteSongFile(song, scratch / "song.mrv");
  RunResult r = RunRenderProgram({"song.mrv", "a.wav", "--loudness", "-20"}, scratch.path());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("integrated loudness -20.0 LUFS"), std::string::npos) << r.err;
  // "asked" appears on the line only when the target was missed, so a target that was met must not
  // show it.
  EXPECT_EQ(r.err.find("asked"), std::string::npos) << r.err;
  // Every track busy on every step, held under the limiter's ceiling: not that loud.
  Song dense;
  dense.InitDefaults();
  // 160 steps of 125 ms make 20 s, and the loop spans them all.
  dense.wait_ms = 125;
  dense.loop_start = 0;
  dense.loop_end = 160;
  FillDenseSong(dense, 160);
  WriteSongFile(dense, scratch / "dense.mrv");
  // -5 is the loudest target the option accepts.
  r = RunRenderProgram({"dense.mrv", "b.wav", "--loudness", "-5"}, scratch.path());
  // A target out of reach is reported but is no failure: the file is written and the exit code is
  // 0.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(" (-5.0 LUFS asked: the peaks allow no more)\n"), std::string::npos)
      << r.err;
}

// The limiter is on by default. The option is a plain switch, so a value attached to it makes the
// whole argument unknown instead of being ignored.
TEST(RenderArguments, NoLimitTurnsTheLimiterOffAndTakesNoValue) {
  struct Case {
    std::vector<const char*> args;
    // limit is compared only where ok is true; in the refused case its value plays no part.
    bool ok, limit;
  };
  const Case cases[] = {
      {{"murvane-render", "a.mrv", "b.wav"}, true, true},
      {{"murvane-render", "a.mrv", "b.wav", "--no-limit"}, true, false},
      {{"murvane-render", "--no-limit", "--quiet", "a.mrv", "b.wav"}, true, false},
      {{"murvane-render", "--no-limit=1", "a.mrv", "b.wav"}, false, true},
      {{"murvane-render", "a.mrv", "--", "--no-limit"}, true, true},  // a file of that name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RenderArguments out;
    std::string error;
    ASSERT_EQ(ParseRenderArguments(int(c.args.size()), c.args.data(), out, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(out.limit, c.limit);
    } else {
      // The message quotes the argument whole, with its "=1", and lacks the program's name, which
      // the parser leaves out.
      EXPECT_EQ(error, "unknown option '--no-limit=1'");
    }
  }
  EXPECT_NE(std::string(RenderUsage()).find("  --no-limit  "), std::string::npos);
}

}  // namespace
