// A game's loop export, checked the way a game plays it: each file decoded by its format's own
// decoder (libsndfile for WAV and FLAC, libvorbisfile, libopusfile), its loop read back (TagLib's
// Vorbis comments, the WAV `smpl` chunk), and the loop region played k times against the song's
// own render of many passes: sample for sample in WAV and FLAC, and across the seam without a
// step larger than the song's own there plus the codec's error in Ogg Vorbis and Opus. A table
// of songs (no intro, a long intro, a loop of one measure, notes and a cymbal sounding across
// the loop end, a loop after the last note) at every kind of rate, the stems marked alike, the
// one kind of song that is not periodic from its second pass, and the refusals.

#include <gtest/gtest.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/peak_limiter.h"
#include "player/audio_tags.h"
#include "player/song_export.h"
#include "player/song_render.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/render/export_fixture.h"
#include "tests/render/file_tags.h"
#include "tests/render/sound_file_reader.h"
#include "tests/song/song_recorder.h"

namespace {

using namespace export_test;

constexpr int CYMBAL = 6;  // drum_names: "CrashSym", which rings for more than a second
constexpr int LOOP_REPEATS = 3;

struct Decoded {
  bool ok = false;
  int64_t frames = 0;            // as the decoder counts them
  std::vector<int16_t> samples;  // interleaved stereo
};

Decoded DecodeVorbis(const fs::path& path) {
  Decoded d;
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return d;
  d.frames = ov_pcm_total(&file, -1);
  char buffer[8192];
  int section = 0;
  for (;;) {
    const long got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section);
    if (got <= 0) {
      d.ok = got == 0;
      break;
    }
    const int16_t* s = reinterpret_cast<const int16_t*>(buffer);
    d.samples.insert(d.samples.end(), s, s + got / 2);
  }
  ov_clear(&file);
  return d;
}

Decoded DecodeOpus(const fs::path& path) {
  Decoded d;
  int error = 0;
  OggOpusFile* file = op_open_file(path.c_str(), &error);
  if (!file) return d;
  d.frames = op_pcm_total(file, -1);
  opus_int16 buffer[2 * 5760];
  for (;;) {
    const int got = op_read_stereo(file, buffer, int(std::size(buffer)));
    if (got <= 0) {
      d.ok = got == 0;
      break;
    }
    d.samples.insert(d.samples.end(), buffer, buffer + 2 * got);
  }
  op_free(file);
  return d;
}

Decoded DecodeWithLibsndfile(const fs::path& path) {
  const SoundFile f = ReadSoundFile(path);
  return {f.opened && f.channels == 2, int64_t(f.Frames()), f.samples};
}

Decoded Decode(const fs::path& path) {
  const std::string extension = path.extension().string();
  if (extension == ".ogg") return DecodeVorbis(path);
  if (extension == ".opus") return DecodeOpus(path);
  return DecodeWithLibsndfile(path);
}

// The loop a file marks, as LOOPSTART and LOOPLENGTH (checking LOOPEND) or the `smpl` loop.
struct MarkedLoop {
  bool found = false;
  uint64_t start = 0, length = 0;
};

MarkedLoop LoopOf(const fs::path& path) {
  MarkedLoop loop;
  if (path.extension() == ".wav") {
    uint32_t count = 0;
    const std::optional<WavLoop> smpl = ReadWavLoop(path, count);
    EXPECT_EQ(count, smpl ? 1u : 0u);
    if (!smpl) return loop;
    EXPECT_EQ(smpl->type, 0u);        // forward
    EXPECT_EQ(smpl->play_count, 0u);  // for ever
    return {true, smpl->start, uint64_t(smpl->last) + 1 - smpl->start};
  }
  const FileTags tags = ReadFileTags(path);
  if (!tags.count("LOOPSTART") || !tags.count("LOOPLENGTH")) return loop;
  loop = {true, std::stoull(tags.at("LOOPSTART")), std::stoull(tags.at("LOOPLENGTH"))};
  EXPECT_EQ(tags.count("LOOPEND") ? std::stoull(tags.at("LOOPEND")) : 0, loop.start + loop.length);
  return loop;
}

struct LoopSong {
  const char* what;
  int32_t loop_start, loop_end;
  int wait_ms;
  void (*make)(Song&, int32_t loop_start, int32_t loop_end);
  bool limited = false;  // loud enough that the limiter acts at the loop
};

void InitSong(Song& song, int32_t loop_start, int32_t loop_end, int wait_ms) {
  song.InitDefaults();
  song.wait_ms = uint16_t(wait_ms);
  song.loop_start = loop_start;
  song.loop_end = loop_end;
  song.tracks[1].settings.wave_index = 25;
  song.tracks[9].settings.wave_index = 1;  // snare
  song.tracks[10].settings.wave_index = CYMBAL;
}

// A melody and drums in every pass, each starting on the loop start.
void Busy(Song& song, int32_t s, int32_t e) {
  SetList(song, 0, {{s, 48, 2, 220, 4}, {s + 4, 52, 3, 200, 8}, {e - 4, 55, 2, 240, 6}});
  SetList(song, 1, {{s, 36, 4, 180, 6}});
  SetList(song, 8, {{s, 36, 1, 245, 6}, {s + 8, 36, 1, 245, 6}});
  if (s >= 8) {
    SetList(song, 2, {{0, 40, 6, 230, 2}, {s - 4, 43, 8, 230, 10}});  // the intro's own
    SetList(song, 9, {{2, 50, 1, 240, 9}});
  }
}

// A note held over the loop end into the next pass, and a cymbal that rings across it.
void AcrossTheEnd(Song& song, int32_t s, int32_t e) {
  SetList(song, 0, {{s, 48, 2, 220, 4}, {e - 2, 43, 6, 230, 6}});
  SetList(song, 9, {{s + 2, 50, 1, 240, 9}});
  SetList(song, 10, {{e - 1, 40, 1, 250, 3}});
}

// Every note in the intro: the loop is whatever of them rings on, then silence.
void BeforeTheLoop(Song& song, int32_t, int32_t) {
  SetList(song, 0, {{0, 48, 4, 220, 4}, {4, 52, 4, 200, 8}});
  SetList(song, 10, {{2, 40, 1, 250, 6}});
}

// Three voices in phase, loud enough that the limiter holds them down, in the intro louder than
// in the loop, and across the loop end: the limiter's gain must come round each pass as well.
void Loud(Song& song, int32_t s, int32_t e) {
  for (int t = 0; t < 3; ++t)
    SetList(song, t, {{0, 40, 8, 255, 6}, {s, 45, 3, 240, 6}, {e - 2, 40, 4, 255, 6}});
  SetList(song, 8, {{2, 36, 1, 255, 6}, {e - 1, 36, 1, 255, 6}});
}

const LoopSong SONGS[] = {
    {"the loop at 0, no intro", 0, 32, 125, Busy},
    {"a long intro", 48, 80, 125, Busy},
    {"a loop of one measure", 16, 32, 125, Busy},
    {"notes and a cymbal sounding across the loop end", 16, 48, 125, AcrossTheEnd},
    {"the loop beyond the last note", 40, 72, 125, BeforeTheLoop},
    {"loud enough for the limiter", 16, 32, 125, Loud, true},
    // 129 ms: the loop ends 72 samples before the end of an Opus packet (with its pre-skip of
    // 312), too few to go on into the loop's start within that packet.
    {"a loop ending just short of an Opus packet's end", 16, 48, 129, AcrossTheEnd},
    // 61 ms: a pass of 32 steps is no whole number of frames at 44.1 kHz (see below).
    {"a step of 61 ms", 16, 48, 61, AcrossTheEnd},
};

// 125 ms a step makes a pass a whole number of frames at every rate, so the song's render
// repeats exactly; the rates are the export's bounds, the common ones and an odd one.
const int RATES[] = {8000, 11025, 22050, 44100, 48000, 96000, 192000, 37800};

struct GameLoop : ::testing::Test {
  void SetUp() override { ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1); }
  void TearDown() override { SoundShutdown(); }

  ExportResult Export(const Song& song, const std::string& name, int rate, bool game_loop,
                      int passes = 1) {
    ExportOptions options;
    options.rate = rate;
    options.game_loop = game_loop;
    options.passes = passes;
    return ExportSongToFile(song, (scratch / name.c_str()).string(), options);
  }

  // The song's render of many passes, as a WAV export: the reference every loop is held to.
  std::vector<int16_t> Reference(const Song& song, int rate) {
    EXPECT_EQ(Export(song, "reference.wav", rate, false, LOOP_REPEATS + 2), ExportResult::OK);
    Wav wav;
    EXPECT_TRUE(ReadWav(scratch / "reference.wav", wav));
    return wav.samples;
  }

  ScratchFolder scratch;
};

// The frames of one channel pair [from, to) of interleaved stereo.
std::vector<int16_t> Frames(const std::vector<int16_t>& s, uint64_t from, uint64_t to) {
  return {s.begin() + long(2 * from), s.begin() + long(2 * to)};
}

// Whether looping [start, start + length) of `file` `repeats` times gives `reference` from
// `from` on.
bool LoopsAsTheSong(const std::vector<int16_t>& file, uint64_t start, uint64_t length,
                    const std::vector<int16_t>& reference, uint64_t from, int repeats) {
  if (reference.size() < 2 * (from + repeats * length)) return false;
  const std::vector<int16_t> loop = Frames(file, start, start + length);
  for (int k = 0; k < repeats; ++k)
    if (Frames(reference, from + k * length, from + (k + 1) * length) != loop) return false;
  return true;
}

TEST_F(GameLoop, EveryLosslessLoopRepeatsAsTheSongPlaysOnFromItsSecondPass) {
  for (const LoopSong& c : SONGS) {
    for (const int rate : RATES) {
      if (c.wait_ms != 125 && rate != 44100 && rate != 48000) continue;
      for (const char* name : {"loop.wav", "loop.flac"}) {
        std::string trace = c.what;
        trace.append(", ").append(std::to_string(rate)).append(" Hz, ").append(name);
        SCOPED_TRACE(trace);
        Song song;
        InitSong(song, c.loop_start, c.loop_end, c.wait_ms);
        c.make(song, c.loop_start, c.loop_end);
        const std::vector<int16_t> reference = Reference(song, rate);
        ASSERT_EQ(Export(song, name, rate, true), ExportResult::OK);
        const uint64_t intro = FramesForSteps(song, uint64_t(c.loop_start));
        const uint64_t second = FramesForSteps(song, uint64_t(c.loop_end));
        const uint64_t third = FramesForSteps(song, uint64_t(2 * c.loop_end - c.loop_start));
        const MarkedLoop loop = LoopOf(scratch / name);
        ASSERT_TRUE(loop.found);
        EXPECT_EQ(loop.start, intro);
        EXPECT_EQ(loop.length, third - second);
        const Decoded file = Decode(scratch / name);
        ASSERT_TRUE(file.ok);
        // The intro, then one pass and nothing after it.
        ASSERT_EQ(uint64_t(file.frames), loop.start + loop.length);
        EXPECT_TRUE(Frames(file.samples, 0, intro) == Frames(reference, 0, intro));
        const double frames_a_pass = double(c.loop_end - c.loop_start) * c.wait_ms * rate / 1000.0;
        // Two kinds of song do not repeat exactly from their second pass, and there the loop
        // is still the second pass exactly. A pass of no whole number of frames: the step
        // clock puts each step on the floor of its exact frame, so the passes differ by a
        // frame. And where the limiter acts, a pass of no whole number of its blocks (a power
        // of two frames at fixed places): its gains fall on other frames in the next pass.
        const bool periodic = frames_a_pass == double(loop.length) &&
                              (!c.limited || loop.length % uint64_t(LimiterBlockFrames(rate)) == 0);
        EXPECT_TRUE(LoopsAsTheSong(file.samples, loop.start, loop.length, reference, second,
                                   periodic ? LOOP_REPEATS : 1));
      }
    }
  }
}

// The one song that is not periodic from its second pass: a voice whose state does not repeat,
// here a note of the intro held longer than the first pass, so it still sounds in the second
// pass (and so in the loop) but not in the third.
TEST_F(GameLoop, ANoteOfTheIntroHeldThroughTheFirstPassIsInTheLoopButNotInLaterPasses) {
  Song song;
  InitSong(song, 4, 12, 125);
  SetList(song, 0, {{0, 48, 16, 220, 6}});  // steps 0..15: into the second pass (12..19)
  SetList(song, 8, {{4, 36, 1, 245, 6}});
  const std::vector<int16_t> reference = Reference(song, 48000);
  ASSERT_EQ(Export(song, "held.wav", 48000, true), ExportResult::OK);
  const MarkedLoop loop = LoopOf(scratch / "held.wav");
  const Decoded file = Decode(scratch / "held.wav");
  const uint64_t second = FramesForSteps(song, 12);
  EXPECT_TRUE(LoopsAsTheSong(file.samples, loop.start, loop.length, reference, second, 1));
  EXPECT_FALSE(LoopsAsTheSong(file.samples, loop.start, loop.length, reference, second, 2));
}

TEST_F(GameLoop, LossyLoopsAreSampleAccurateAndCrossTheSeamAsTheSongDoes) {
  for (const LoopSong& c : SONGS) {
    if (c.wait_ms == 61) continue;  // the same as the 125 ms songs at 48 kHz
    for (const char* name : {"loop.ogg", "loop.opus"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + name);
      Song song;
      InitSong(song, c.loop_start, c.loop_end, c.wait_ms);
      c.make(song, c.loop_start, c.loop_end);
      ASSERT_EQ(Export(song, "exact.wav", 48000, true), ExportResult::OK);
      ASSERT_EQ(Export(song, name, 48000, true), ExportResult::OK);
      const Decoded exact = Decode(scratch / "exact.wav");
      const Decoded lossy = Decode(scratch / name);
      ASSERT_TRUE(lossy.ok);
      const MarkedLoop loop = LoopOf(scratch / name);
      ASSERT_TRUE(loop.found);
      // The same points as the WAV's, in the decoder's own count (Opus: after its pre-skip).
      EXPECT_EQ(loop.start, LoopOf(scratch / "exact.wav").start);
      EXPECT_EQ(loop.length, LoopOf(scratch / "exact.wav").length);
      ASSERT_EQ(uint64_t(lossy.frames), loop.start + loop.length);
      ASSERT_EQ(lossy.samples.size(), exact.samples.size());
      // The codec's error where it matters: the frames at either end of the loop region.
      const uint64_t first = loop.start, last = loop.start + loop.length - 1;
      const uint64_t edge = std::min<uint64_t>(256, loop.length / 2);
      int error = 0;
      for (uint64_t f : {first, last + 1 - edge})
        for (uint64_t i = 2 * f; i < 2 * (f + edge); ++i)
          error = std::max(error, std::abs(lossy.samples[i] - exact.samples[i]));
      // Looped as a game plays it: the last frame, then the loop start.
      std::vector<int16_t> around = Frames(lossy.samples, last + 1 - edge, last + 1);
      const std::vector<int16_t> after = Frames(lossy.samples, first, first + edge);
      around.insert(around.end(), after.begin(), after.end());
      for (int ch = 0; ch < 2; ++ch) {
        const int seam = std::abs(lossy.samples[2 * first + ch] - lossy.samples[2 * last + ch]);
        const int own = std::abs(exact.samples[2 * first + ch] - exact.samples[2 * last + ch]);
        EXPECT_LE(seam, own + 2 * error) << "channel " << ch << ", codec error " << error;
        // No click: no larger than the decoded sound's own steps next to it (an Opus file goes
        // on into the loop's start past its end, cut off by its end trim, so that the encoder
        // does not take the end for silence).
        int steps = 0;
        for (size_t i = 2 * 1 + size_t(ch); i < around.size(); i += 2)
          if (i / 2 != edge) steps = std::max(steps, std::abs(around[i] - around[i - 2]));
        EXPECT_LE(seam, steps) << "channel " << ch;
      }
      // Decoded where it belongs: the loop region lies closest to the exact one unshifted.
      const auto distance = [&](int lag) {
        double sum = 0;
        for (uint64_t i = 2 * (first + 8); i < 2 * (last - 8); ++i)
          sum += std::abs(double(lossy.samples[i + 2 * lag]) - exact.samples[i]);
        return sum;
      };
      const bool silent = std::all_of(exact.samples.begin() + long(2 * first), exact.samples.end(),
                                      [](int16_t v) { return v == 0; });
      for (int lag : {-3, -2, -1, 1, 2, 3}) {
        if (!silent) {
          EXPECT_LT(distance(0), distance(lag)) << "lag " << lag;
        }
      }
    }
  }
}

TEST_F(GameLoop, EveryStemIsMarkedAlike) {
  Song song;
  InitSong(song, 16, 48, 125);
  AcrossTheEnd(song, 16, 48);
  ExportOptions options;
  options.game_loop = true;
  TrackMask written = 0;
  uint64_t frames = 0;
  ASSERT_EQ(ExportSongStems(song, (scratch / "mix.flac").string(), options, &written, &frames),
            ExportResult::OK);
  ASSERT_EQ(Export(song, "mix.flac", DEFAULT_MIX_RATE, true), ExportResult::OK);
  const MarkedLoop mix = LoopOf(scratch / "mix.flac");
  EXPECT_EQ(frames, mix.start + mix.length);
  int stems = 0;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (!(written & TrackBit(t))) continue;
    ++stems;
    const fs::path stem = StemPath((scratch / "mix.flac").string(), t);
    const MarkedLoop loop = LoopOf(stem);
    EXPECT_TRUE(loop.found) << stem;
    EXPECT_EQ(loop.start, mix.start) << stem;
    EXPECT_EQ(loop.length, mix.length) << stem;
    EXPECT_EQ(uint64_t(Decode(stem).frames), mix.start + mix.length) << stem;
  }
  EXPECT_EQ(stems, 3);
}

TEST_F(GameLoop, RefusalsWriteNoFile) {
  const auto looped = [](Song& song) {
    InitSong(song, 16, 48, 125);
    Busy(song, 16, 48);
  };
  const struct {
    const char* what;
    void (*make)(Song&);
    const char* name;
    int passes;
    ExportResult result;
  } cases[] = {
      {"with passes", looped, "x.wav", 2, ExportResult::BAD_REQUEST},
      {"into MP3", looped, "x.mp3", 1, ExportResult::LOOP_NOT_HELD},
      {"a song whose loop is empty",
       [](Song& song) {
         InitSong(song, 16, 16, 125);
         Busy(song, 16, 48);
       },
       "x.ogg", 1, ExportResult::NO_LOOP},
      {"a song whose loop starts after its end",
       [](Song& song) {
         InitSong(song, 48, 16, 125);
         Busy(song, 16, 48);
       },
       "x.flac", 1, ExportResult::NO_LOOP},
      {"a loop longer than a WAV can mark",
       [](Song& song) { InitSong(song, 16, 0x7FFFFFFF, 65535); }, "x.wav", 1,
       ExportResult::TOO_LONG},
      {"a loop longer than a FLAC can mark",
       [](Song& song) { InitSong(song, 16, 0x7FFFFFFF, 65535); }, "x.flac", 1,
       ExportResult::TOO_LONG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Song song;
    c.make(song);
    EXPECT_EQ(Export(song, c.name, 48000, true, c.passes), c.result);
    EXPECT_TRUE(FolderNames(scratch.path()).empty());
  }
}

TEST_F(GameLoop, TheProgramRefusesWhatCannotLoopWithOneLineAndNoFile) {
  Song song;
  InitSong(song, 16, 48, 125);
  Busy(song, 16, 48);
  WriteSongFile(song, scratch / "song.mrv");
  InitSong(song, 16, 16, 125);
  Busy(song, 16, 48);
  WriteSongFile(song, scratch / "flat.mrv");
  InitSong(song, 16, 48, 125);  // a loop, and no note in it or anywhere
  WriteSongFile(song, scratch / "empty.mrv");
  const struct {
    std::vector<std::string> args;
    int code;
    const char* line;
  } cases[] = {
      {{"song.mrv", "x.ogg", "--game-loop", "--loops", "2"},
       2,
       "--game-loop writes the loop once, marked for a player to repeat: leave out --loops"},
      {{"song.mrv", "x.mp3", "--game-loop"},
       2,
       "MP3 files carry no loop points (the encoder's padding moves them): use .ogg, .opus, "
       ".flac or .wav with --game-loop"},
      {{"flat.mrv", "x.wav", "--game-loop"},
       1,
       "cannot loop 'flat.mrv': its loop start does not lie before its loop end, so there is no "
       "loop range"},
      {{"flat.mrv", "x.mid", "--game-loop"},
       1,
       "cannot loop 'flat.mrv': its loop start does not lie before its loop end, so there is no "
       "loop range"},
      {{"empty.mrv", "x.mid", "--game-loop"},
       1,
       "no track that sounds holds a note, so no MIDI file was written"},
      {{"song.mrv", "x.mrv", "--game-loop"},
       2,
       "--game-loop writes audio and MIDI files; a song keeps its loop range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const std::vector<std::string> before = FolderNames(scratch.path());
    const RunResult r = RunRenderProgram(c.args, scratch.path());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(FirstLine(r.err), std::string("murvane-render: ") + c.line);
    EXPECT_EQ(FolderNames(scratch.path()), before);
  }
  // And what it writes: the loop marked, in audio and in MIDI.
  for (const char* out : {"ok.opus", "ok.wav", "ok.mid"}) {
    SCOPED_TRACE(out);
    const RunResult r =
        RunRenderProgram({"song.mrv", out, "--game-loop", "--quiet"}, scratch.path());
    EXPECT_EQ(r.code, 0) << r.err;
    if (std::string(out) != "ok.mid") {
      EXPECT_TRUE(LoopOf(scratch / out).found);
    } else {
      const std::vector<uint8_t> bytes = ReadAll(scratch / out);
      EXPECT_NE(std::search(bytes.begin(), bytes.end(), "loopStart", "loopStart" + 9), bytes.end());
    }
  }
}

}  // namespace
