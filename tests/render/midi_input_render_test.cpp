// murvane-render with a MIDI file as its song: imported, then saved (OUT.mrv), rendered or
// exported again with every option as any song is, the import's report on the last line; a
// malformed or missing MIDI file refused with one line and nothing written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/midi_export.h"
#include "player/midi_import.h"
#include "song/song_file_format.h"
#include "tests/render/export_fixture.h"

namespace {

using namespace export_test;

std::string LastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n')
    t.pop_back();
  return t.substr(t.find_last_of('\n') + 1);
}

// The demo song exported to MIDI in `dir` as song.mid, and saved as song.mrv.
void PrepareFolder(const fs::path& dir) {
  Song song;
  MakeDemoSong(song);
  WriteSongFile(song, dir / "song.mrv");
  ASSERT_EQ(ExportSongToMidi(song, (dir / "song.mid").string(), {}), MidiExportResult::OK);
}

TEST(MidiInputRender, AMidiSongIsImportedThenSavedRenderedOrExportedLikeAnySong) {
  ScratchFolder scratch;
  const fs::path dir = scratch.path();
  PrepareFolder(dir);
  Song imported;
  MidiImportReport report;
  MidiReadError error;
  ASSERT_EQ(ImportMidiFile((dir / "song.mid").string(), imported, report, error),
            MidiImportResult::OK);

  // Saved: the import's own song, byte for byte.
  RunResult r = RunRenderProgram({"song.mid", "imported.mrv"}, dir);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(ReadAll(dir / "imported.mrv"), EncodeSongFile(imported));
  const std::string summary = LastLine(r.err);
  EXPECT_EQ(
      summary,
      std::string(
          "murvane-render: imported 'song.mid': 2 melody tracks (5 notes, 1 pan "
          "change), 2 drum tracks (5 hits); wait 61 ms, 4 beats of 4 steps; nothing left out"));

  // Rendered, with options: the same file as rendering the saved import.
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
           {}, {"--mute", "8", "--loops", "2", "--rate", "44100"}}) {
    // One title for both, as each file is otherwise titled after its song's file name.
    std::vector<std::string> from_midi = {"song.mid", "a.wav", "--quiet", "--title", "Song"};
    std::vector<std::string> from_song = {"imported.mrv", "b.wav", "--quiet", "--title", "Song"};
    from_midi.insert(from_midi.end(), options.begin(), options.end());
    from_song.insert(from_song.end(), options.begin(), options.end());
    r = RunRenderProgram(from_midi, dir);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(LastLine(r.err), summary);
    EXPECT_EQ(RunRenderProgram(from_song, dir).code, 0);
    EXPECT_EQ(ReadAll(dir / "a.wav"), ReadAll(dir / "b.wav"));
  }
  // Exported again: the import's own export.
  r = RunRenderProgram({"song.mid", "again.mid"}, dir);
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(ExportSongToMidi(imported, (dir / "expected.mid").string(), {}), MidiExportResult::OK);
  EXPECT_EQ(ReadAll(dir / "again.mid"), ReadAll(dir / "expected.mid"));
  EXPECT_EQ(LastLine(r.err), summary);
}

TEST(MidiInputRender, ABadMidiSongIsRefusedWithOneLineAndNothingWritten) {
  ScratchFolder scratch;
  const fs::path dir = scratch.path();
  PrepareFolder(dir);
  std::vector<uint8_t> bytes = ReadAll(dir / "song.mid");
  std::ofstream(dir / "cut.MIDI", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), 30);
  bytes[12] = 0xE7;  // SMPTE time
  std::ofstream(dir / "smpte.mid", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  fs::create_directory(dir / "folder.mid");
  struct Case {
    const char* song;
    const char* out;
    const char* message;
    int code;
  };
  const Case cases[] = {
      {"smpte.mid", "x.wav",
       "murvane-render: cannot import 'smpte.mid': the MIDI file counts SMPTE time, not beats, "
       "and cannot be put on steps\n",
       1},
      {"cut.MIDI", "x.mrv",
       "murvane-render: cannot import 'cut.MIDI': a chunk of the MIDI file is longer than the "
       "rest of the file\n",
       1},
      {"missing.mid", "x.mid", "murvane-render: cannot import 'missing.mid': no such file\n", 1},
      {"folder.mid", "x.wav", "murvane-render: cannot import 'folder.mid': it is a folder\n", 1},
  };
  const std::vector<std::string> before = FolderNames(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.song);
    const RunResult r = RunRenderProgram({c.song, c.out}, dir);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(FolderNames(dir), before);
  }
  // A song saved needs no stems.
  const RunResult r = RunRenderProgram({"song.mid", "x.mrv", "--stems"}, dir);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(FirstLine(r.err),
            "murvane-render: --stems writes audio files; a song holds every track already");
}

}  // namespace
