// Every input the fuzzer ever found failing, and every seed song, checked on each run with the
// fuzz target's own properties.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/load_check.h"
#include "fuzz/song_seeds.h"

namespace fs = std::filesystem;

namespace {

TEST(SongLoadFindings, EveryKeptInputKeepsTheLoadProperties) {
  const fs::path dir = MURVANE_FUZZ_FINDINGS_DIR;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::vector<fs::path> inputs;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().filename() != "README.md") inputs.push_back(e.path());
  }
  std::sort(inputs.begin(), inputs.end());
  LoadChecker checker;
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(checker.Check(bytes).fault, "") << p.filename();
  }
}

// The seeds are what their names say: the valid ones load, each defective one is refused.
TEST(SongLoadFindings, EverySeedKeepsTheLoadPropertiesAndLoadsAsItsNameSays) {
  LoadChecker checker;
  for (const SeedFile& seed : MakeSongSeeds(CHECK_POOL_CAPACITY)) {
    SCOPED_TRACE(seed.name);
    const LoadOutcome outcome = checker.Check(seed.bytes);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.accepted, seed.name.rfind("valid-", 0) == 0);
  }
}

}  // namespace
