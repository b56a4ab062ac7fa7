// Every side-file text the fuzzer ever found failing, and every seed, checked on each run with
// the fuzz target's own properties; and the seeds read as their names say.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "recovery/side_file.h"
#include "fuzz/side_file_check.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().filename() != "README.md") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SideFileFindings, EveryKeptInputAndSeedKeepsTheParserProperties) {
  for (const char* dir : {MURVANE_SIDE_FILE_FINDINGS_DIR, MURVANE_SIDE_FILE_SEEDS_DIR}) {
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const fs::path& p : FilesIn(dir)) {
      const std::vector<uint8_t> bytes = ReadAll(p);
      EXPECT_EQ(CheckSideFile(bytes.data(), bytes.size()), "") << p.filename();
    }
  }
}

TEST(SideFileFindings, EverySeedIsAccepted) {
  const std::vector<fs::path> seeds = FilesIn(MURVANE_SIDE_FILE_SEEDS_DIR);
  ASSERT_FALSE(seeds.empty());
  for (const fs::path& p : seeds) {
    const std::vector<uint8_t> bytes = ReadAll(p);
    KeptCopyInfo info;
    EXPECT_TRUE(ParseSideFile({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, info))
        << p.filename();
  }
}

}  // namespace
