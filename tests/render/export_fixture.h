#pragma once
// What the export tests share: a short song with an intro, a loop range and silence at its
// loop end; a reader of the WAVE files the export writes (independent of the writer); running
// the murvane-render program; the size of the file a process is writing; and a scratch folder
// per test.
//
// MURVANE_RENDER_PATH (the program) and MURVANE_WAVE_FILE (the build's Wave.dat) come from the
// test's CMake line.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/song_file_format.h"
#include "tests/render/demo_song.h"

extern char** environ;

namespace export_test {

namespace fs = std::filesystem;

// Steps the export plays for the demo song: the loop end, then the range again per pass.
inline uint64_t DemoSteps(int passes) {
  return uint64_t(DEMO_LOOP_END + (passes - 1) * (DEMO_LOOP_END - DEMO_LOOP_START));
}

inline std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The text of a file that should be small, or a note of its size when it is not: a check on a
// file an export wrongly filled then prints a line, not hundreds of megabytes.
inline std::string SmallFileText(const fs::path& p, uintmax_t limit = 4096) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(p, ec);
  if (ec) return "<no file " + p.string() + ">";
  if (size > limit) return "<" + std::to_string(size) + " bytes>";
  const std::vector<uint8_t> bytes = ReadAll(p);
  return std::string(bytes.begin(), bytes.end());
}

inline void WriteSongFile(const Song& song, const fs::path& p) {
  WriteBytes(p, EncodeSongFile(song));
}

struct Wav {
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved stereo
  uint64_t Frames() const { return samples.size() / 2; }
};

inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// A chunk of a RIFF file: its four-letter id, and where its data lie.
struct RiffChunk {
  std::string id;
  size_t at = 0;
  size_t size = 0;
};

// The chunks after "RIFF....WAVE", each inside the file (a chunk of odd size is padded to an even
// one); false (with a failure) when the RIFF size is not the file's or a chunk runs past its end.
inline bool WavChunks(const std::vector<uint8_t>& b, std::vector<RiffChunk>& chunks,
                      const fs::path& p) {
  chunks.clear();
  const bool riff = b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
                    std::memcmp(b.data() + 8, "WAVE", 4) == 0;
  EXPECT_TRUE(riff) << p;
  if (!riff) return false;
  EXPECT_EQ(U32(b, 4), b.size() - 8) << p;
  for (size_t at = 12; at < b.size();) {
    const bool whole = at + 8 <= b.size() && at + 8 + U32(b, at + 4) <= b.size();
    EXPECT_TRUE(whole) << p << ": a chunk at " << at << " runs past the end";
    if (!whole) return false;
    chunks.push_back({std::string(b.begin() + long(at), b.begin() + long(at) + 4), at + 8,
                      size_t(U32(b, at + 4))});
    at += 8 + chunks.back().size + (chunks.back().size & 1);
  }
  return true;
}

inline const RiffChunk* FindChunk(const std::vector<RiffChunk>& chunks, const char* id) {
  for (const RiffChunk& c : chunks)
    if (c.id == id) return &c;
  return nullptr;
}

// Reads a 16-bit stereo PCM WAVE file (its fmt chunk of 16 bytes first, then any chunks, one
// data chunk); false (with a failure) when it is not one.
inline bool ReadWav(const fs::path& p, Wav& out) {
  const std::vector<uint8_t> b = ReadAll(p);
  std::vector<RiffChunk> chunks;
  if (!WavChunks(b, chunks, p)) return false;
  const RiffChunk* data = FindChunk(chunks, "data");
  const bool layout = !chunks.empty() && chunks[0].id == "fmt " && chunks[0].size == 16 &&
                      (b[20] | b[21] << 8) == 1 && (b[22] | b[23] << 8) == 2 &&
                      (b[34] | b[35] << 8) == 16 && data;
  EXPECT_TRUE(layout) << p;
  if (!layout) return false;
  out.rate = int(U32(b, 24));
  EXPECT_EQ(U32(b, 28), uint32_t(out.rate) * 4) << p;
  out.samples.resize(data->size / 2);
  std::memcpy(out.samples.data(), b.data() + data->at, out.samples.size() * 2);
  return true;
}

struct RunResult {
  int code = -1;
  std::string out, err;
};

// Runs murvane-render with `args` in the folder `cwd`, its output streams caught in files.
inline RunResult RunRenderProgram(const std::vector<std::string>& args, const fs::path& cwd) {
  const fs::path out_file = cwd / ".stdout", err_file = cwd / ".stderr";
  std::vector<std::string> argv_strings = {MURVANE_RENDER_PATH};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  const fs::path old = fs::current_path();
  fs::current_path(cwd);  // the child starts in the parent's folder
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  fs::current_path(old);
  posix_spawn_file_actions_destroy(&actions);
  RunResult r;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return r;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> o = ReadAll(out_file), e = ReadAll(err_file);
  r.out.assign(o.begin(), o.end());
  r.err.assign(e.begin(), e.end());
  fs::remove(out_file);
  fs::remove(err_file);
  return r;
}

inline std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The size of the file `pid` has open in `folder` (its temporary file, named or not), or -1
// while it has none.
inline long long OpenFileSizeIn(pid_t pid, const fs::path& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* entries = ::opendir(fds.c_str());
  if (!entries) return -1;
  long long size = -1;
  const std::string prefix = folder.string() + "/";
  while (const dirent* entry = ::readdir(entries)) {
    const std::string fd = fds + "/" + entry->d_name;
    char target[4096];
    const ssize_t n = ::readlink(fd.c_str(), target, sizeof target - 1);
    if (n <= 0 || std::string(target, size_t(n)).rfind(prefix, 0) != 0) continue;
    struct stat file;
    if (::stat(fd.c_str(), &file) == 0) size = file.st_size;
  }
  ::closedir(entries);
  return size;
}

// A fresh, empty scratch folder named after the running test.
class ScratchFolder {
 public:
  ScratchFolder() {
    path_ = fs::temp_directory_path() /
            ("murvane-export-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

}  // namespace export_test
