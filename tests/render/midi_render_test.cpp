// murvane-render writing MIDI files: an output name ending in .mid or .midi (any case), the
// passes, mute and solo, read back by python3-mido; the refusals that leave the folder as it
// was; and the usage text naming it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/render_arguments.h"
#include "tests/player/mido_reader.h"
#include "tests/render/export_fixture.h"
#include "tests/render/read_only_folder.h"

namespace {

using namespace export_test;

// Checks the notes murvane-render writes to a MIDI file and what it leaves behind when it refuses.
// A case runs the program in a numbered folder of its own, prepared with the demo song and an
// older file. The folder's names are listed before the run and compared after it, so a leftover
// temporary file would fail the test. Written files are read back through mido and compared by
// track names, length and drum hits.
const char* const OLD_CONTENTS = "an older file that must survive a refused run";
// Names as mido reads them back, in file order. The numbers count tracks from 0, as --mute and
// --solo do.
const std::string SINE = "Track 0: Sine", ORGAN = "Track 1: Organ 8888888 (full)",
                  BASS_DRUM = "Track 8: BassDram", SNARE = "Track 9: Snare1";

// old.mid stands ready for two uses: a good run replaces it, and a refused run must leave its text
// as it was.
void PrepareFolder(const fs::path& dir) {
  Song song;
  MakeDemoSong(song);
  WriteSongFile(song, dir / "song.mrv");
  std::ofstream(dir / "old.mid") << OLD_CONTENTS;
}

std::vector<std::string> TrackNames(const mido_test::MidiRead& read) {
  std::vector<std::string> names;
  for (const mido_test::Track& t : read.tracks)
    names.push_back(t.name);
  return names;
}

TEST(MidiRender, AMidiNameWritesTheNotesWithThePassesAndTracksAsked) {
  struct Case {
    // What follows the program's name on the command line.
    std::vector<std::string> args;
    const char* output;
    int passes;
    std::vector<std::string> tracks;  // after the conductor
  };
  const Case cases[] = {
      {{"song.mrv", "out.mid"}, "out.mid", 1, {SINE, ORGAN, BASS_DRUM, SNARE}},
      {{"song.mrv", "OUT.MIDI", "--loops", "3"}, "OUT.MIDI", 3, {SINE, ORGAN, BASS_DRUM, SNARE}},
      {{"--solo", "8", "song.mrv", "x.Mid"}, "x.Mid", 1, {BASS_DRUM}},
      {{"song.mrv", "old.mid", "--mute", "0,1", "--loops=2"}, "old.mid", 2, {BASS_DRUM, SNARE}},
      // The rate belongs to sound; a MIDI file has none.
      {{"song.mrv", "out.midi", "--rate", "8000", "--quiet"},
       "out.midi",
       1,
       {SINE, ORGAN, BASS_DRUM, SNARE}},
  };
  ScratchFolder scratch;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const fs::path dir = scratch.path() / std::to_string(n++);
    fs::create_directory(dir);
    PrepareFolder(dir);
    std::vector<std::string> names = FolderNames(dir);
    // old.mid is there before the run, so its name must not be listed twice; a new output's name
    // is added and sorted into place.
    if (std::find(names.begin(), names.end(), c.output) == names.end()) names.push_back(c.output);
    std::sort(names.begin(), names.end());

    const RunResult r = RunRenderProgram(c.args, dir);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FolderNames(dir), names);
    const mido_test::MidiRead read = mido_test::ReadWithMido((dir / c.output).string());
    // Stops the test here, as the checks below mean nothing on a file mido could not read.
    ASSERT_TRUE(read.ok);
    // The conductor track comes first and has an empty name, so an unmuted run gives five names
    // for four sounding tracks.
    std::vector<std::string> expected = {""};
    expected.insert(expected.end(), c.tracks.begin(), c.tracks.end());
    EXPECT_EQ(TrackNames(read), expected);
    // Each step lasts the demo's wait; the passes unrolled.
    EXPECT_NEAR(read.length, double(DemoSteps(c.passes)) * DEMO_WAIT_MS / 1000.0, 1e-6);
    // Track 8 sounds in each case above, and the name check has already failed if it is missing;
    // the condition only keeps a null pointer from being followed. Three passes give 9 hits.
    if (const mido_test::Track* drum = mido_test::TrackNamed(read, BASS_DRUM)) {
      // Hits on 16, 24 and 32 in every pass.
      EXPECT_EQ(mido_test::NotesOf(*drum).size(), size_t(3 * c.passes));
    }
  }
}

TEST(MidiRender, RefusalsLeaveTheFolderAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    // Left empty where the exit code alone is checked.
    std::string line;
  };
  // The cases with old.mid as output would show a file emptied before the refusal. Tracks 0, 1, 8
  // and 9 are the ones with notes, so muting those four leaves nothing to write, as does soloing
  // track 5.
  const Case cases[] = {
      {"a folder nobody may write",
       {"song.mrv", "ro/out.mid"},
       1,
       "murvane-render: cannot write 'ro/out.mid': the folder 'ro' may not be written"},
      {"a folder that does not exist",
       {"song.mrv", "nosuch/out.mid"},
       1,
       "murvane-render: cannot write 'nosuch/out.mid': the folder 'nosuch' does not exist"},
      {"the song file itself",
       {"song.mrv", "song.mrv"},
       2,
       "murvane-render: the output 'song.mrv' is the song file itself"},
      {"passes out of range", {"song.mrv", "old.mid", "--loops", "100"}, 2, ""},
      {"no track that sounds holds a note",
       {"song.mrv", "old.mid", "--mute", "0,1,8,9"},
       1,
       "murvane-render: no track that sounds holds a note, so no MIDI file was written"},
      {"only a track without notes solo",
       {"song.mrv", "out.mid", "--solo", "5"},
       1,
       "murvane-render: no track that sounds holds a note, so no MIDI file was written"},
  };
  ScratchFolder scratch;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch.path() / std::to_string(n++);
    fs::create_directory(dir);
    PrepareFolder(dir);
    // Made before the names are listed, so that "ro" counts as part of the folder as it was. It is
    // destroyed at the end of each turn, which makes the folder writable again before the scratch
    // folder goes.
    ReadOnlyFolder read_only((dir / "ro").string());
    // Leaves the whole test, not just this case.
    if (!read_only.Made()) GTEST_SKIP() << "no folder here can be made read-only";
    const std::vector<std::string> names = FolderNames(dir);
    const RunResult r = RunRenderProgram(c.args, dir);
    EXPECT_EQ(r.code, c.code);
    if (!c.line.empty()) {
      // First line only, since a wrong command line (code 2) may be followed by more text.
      EXPECT_EQ(FirstLine(r.err), c.line);
    }
    EXPECT_EQ(FolderNames(dir), names);
    EXPECT_TRUE(fs::is_empty(dir / "ro"));
    const std::vector<uint8_t> old = ReadAll(dir / "old.mid");
    EXPECT_EQ(std::string(old.begin(), old.end()), OLD_CONTENTS);
  }
}

TEST(MidiRender, TheUsageNamesMidiFiles) {
  const std::string usage = RenderUsage();
  EXPECT_NE(usage.find("OUT.mid (or .midi, in any case) writes the notes as a standard MIDI file"),
            std::string::npos);
}

}  // namespace
