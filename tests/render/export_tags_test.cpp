// The tags of every exported file, read back through TagLib (WAV: its LIST/INFO chunk): the title
// the caller gives (a stem's with its track's number), the software with its version, in every
// format; murvane-render's title from the song's file name or --title; and a tag that cannot be
// written (the disk full once the sound is written) failing the export with the old file kept.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "player/audio_tags.h"
#include "player/song_export.h"
#include "player/song_render.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/render/export_fixture.h"
#include "tests/render/file_tags.h"
#include "tests/render/sound_file_reader.h"

namespace {

using namespace export_test;

const std::string SOFTWARE = "Murvane " MURVANE_VERSION;
const char* const ALL_FORMATS[] = {"wav", "flac", "ogg", "opus", "mp3"};

struct ExportTags : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1);
    MakeDemoSong(song);
  }
  void TearDown() override { SoundShutdown(); }

  ExportResult Export(const std::string& name, const std::string& title) {
    ExportOptions options;
    options.title = title;
    return ExportSongToFile(song, (scratch / name.c_str()).string(), options);
  }

  // The title and the software where each format keeps them.
  static std::pair<std::string, std::string> TitleAndSoftware(const FileTags& tags,
                                                              const std::string& extension) {
    const auto get = [&](const char* key) {
      const auto it = tags.find(key);
      return it == tags.end() ? std::string("<none>") : it->second;
    };
    if (extension == "wav") return {get("INAM"), get("ISFT")};
    if (extension == "mp3") return {get("TIT2"), get("TSSE")};
    return {get("TITLE"), get("ENCODER")};
  }

  Song song;
  ScratchFolder scratch;
};

TEST_F(ExportTags, EveryFormatCarriesTheTitleAndTheSoftware) {
  for (const char* extension : ALL_FORMATS) {
    for (const std::string title : {"Demo", "森の小道 (ver. 2)"}) {
      SCOPED_TRACE(std::string(extension) + ": " + title);
      const std::string name = std::string("tagged.") + extension;
      ASSERT_EQ(Export(name, title), ExportResult::OK);
      const FileTags tags = ReadFileTags(scratch / name.c_str());
      EXPECT_EQ(TitleAndSoftware(tags, extension), std::make_pair(title, SOFTWARE));
      // Nothing else of ours, and no loop in a plain export.
      for (const char* key : {"LOOPSTART", "LOOPLENGTH", "LOOPEND"})
        EXPECT_EQ(tags.count(key), 0u) << key;
      uint32_t loops = 0;
      if (std::string(extension) == "wav") {
        EXPECT_FALSE(ReadWavLoop(scratch / name.c_str(), loops).has_value());
      }
      if (std::string(extension) == "mp3") {
        EXPECT_EQ(tags.at("ID3v2"), "3");  // the version every player reads
      }
      // The sound is still there, as long as without tags.
      const SoundFile decoded = ReadSoundFile(scratch / name.c_str());
      EXPECT_GT(decoded.Frames(), FramesForSteps(song, DemoSteps(1)) / 2);
    }
  }
}

TEST_F(ExportTags, WithoutATitleOnlyTheSoftwareIsNamed) {
  for (const char* extension : ALL_FORMATS) {
    SCOPED_TRACE(extension);
    const std::string name = std::string("untitled.") + extension;
    ASSERT_EQ(Export(name, ""), ExportResult::OK);
    const FileTags tags = ReadFileTags(scratch / name.c_str());
    EXPECT_EQ(TitleAndSoftware(tags, extension), std::make_pair(std::string("<none>"), SOFTWARE));
  }
}

TEST_F(ExportTags, EachStemIsTitledWithItsTrack) {
  ExportOptions options;
  options.title = "Demo";
  TrackMask written = 0;
  ASSERT_EQ(ExportSongStems(song, (scratch / "mix.flac").string(), options, &written),
            ExportResult::OK);
  ASSERT_NE(written, 0u);
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (!(written & TrackBit(t))) continue;
    const FileTags tags = ReadFileTags(StemPath((scratch / "mix.flac").string(), t));
    EXPECT_EQ(tags.at("TITLE"), "Demo-" + std::string(t < 10 ? "0" : "") + std::to_string(t));
    EXPECT_EQ(tags.at("ENCODER"), SOFTWARE);
  }
}

TEST_F(ExportTags, TheProgramTitlesTheFileAfterTheSongOrAfterTitle) {
  WriteSongFile(song, scratch / "Forest Path.mrv");
  const struct {
    std::vector<std::string> args;
    const char* title;
  } cases[] = {
      {{"Forest Path.mrv", "a.ogg"}, "Forest Path"},
      {{"Forest Path.mrv", "b.wav", "--title", "森の小道"}, "森の小道"},
      {{"--title=Theme", "Forest Path.mrv", "c.mp3"}, "Theme"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = c.args;
    args.push_back("--quiet");
    const RunResult r = RunRenderProgram(args, scratch.path());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string out = c.args[0] == "--title=Theme" ? c.args[2] : c.args[1];
    const std::string extension = fs::path(out).extension().string().substr(1);
    EXPECT_EQ(TitleAndSoftware(ReadFileTags(scratch / out.c_str()), extension),
              std::make_pair(std::string(c.title), SOFTWARE));
  }
  // A title that is no text is refused before anything is written.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"Forest Path.mrv", "d.wav", "--title"},
        {"Forest Path.mrv", "d.wav", "--title="},
        {"Forest Path.mrv", "d.wav", "--title", "\xff\xfe"}}) {
    const RunResult r = RunRenderProgram(bad, scratch.path());
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(FirstLine(r.err),
              "murvane-render: --title needs a text in UTF-8 (the file's title tag)");
    EXPECT_FALSE(fs::exists(scratch / "d.wav"));
  }
}

TEST_F(ExportTags, ATagTheDiskHasNoRoomForFailsTheExportAndKeepsTheOldFile) {
  for (const char* extension : ALL_FORMATS) {
    SCOPED_TRACE(extension);
    const std::string name = std::string("full.") + extension;
    ASSERT_EQ(Export(name, "A title long enough to need room of its own"), ExportResult::OK);
    const uintmax_t tagged = fs::file_size(scratch / name.c_str());
    std::ofstream(scratch / name.c_str()) << "older contents";
    const std::vector<std::string> names = FolderNames(scratch.path());
    // Room for the sound, which is smaller without its tags, but not for the tagged file.
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{rlim_t(tagged - 1), old_limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    const ExportResult result = Export(name, "A title long enough to need room of its own");
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, ExportResult::WRITE_FAILED);
    EXPECT_EQ(FolderNames(scratch.path()), names);
    const std::vector<uint8_t> old = ReadAll(scratch / name.c_str());
    EXPECT_EQ(std::string(old.begin(), old.end()), "older contents");
  }
}

}  // namespace
