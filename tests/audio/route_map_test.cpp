// The route map at the top of platform/audio/engine.h made a checked rule: the files it names
// below the top (the outputs' lines, marked ^) run under the engine mutex on the audio thread,
// so none of them may use a mutex, name the engine mutex, sleep or wait, or allocate. A file
// the map names must exist, and a file on it that includes the header of another source file
// must find that file on the map too (the callback may go there). The map is read from the
// header, so the document and the code must agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = MURVANE_SOURCE_DIR;

struct RouteFile {
  std::string path;  // from the repository root
  bool top = false;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The files the map names, in its order, once each; a name with * stands for every file of its
// folder that matches.
std::vector<RouteFile> ReadRouteMap(std::vector<std::string>& faults) {
  std::istringstream header(ReadFile(ROOT / "platform/audio/engine.h"));
  // A file stands in its own column, two spaces or more after the function's name.
  const std::regex path_pattern(R"(\s{2}(([a-z_]+/)+[a-z_0-9*]+\.(cpp|h)))");
  std::vector<RouteFile> files;
  bool inside = false;
  for (std::string line; std::getline(header, line);) {
    if (line.find("// Route map") == 0) inside = true;
    if (!inside) continue;
    if (line.rfind("//", 0) != 0) break;  // the map is the comment that starts with its title
    const bool top = line.rfind("// ^", 0) == 0;
    for (std::sregex_iterator m(line.begin(), line.end(), path_pattern), end; m != end; ++m) {
      const std::string named = (*m)[1].str();
      std::vector<std::string> paths;
      if (named.find('*') == std::string::npos) {
        paths.push_back(named);
      } else {
        const fs::path folder = fs::path(named).parent_path();
        std::string pattern = fs::path(named).filename().string();
        pattern = std::regex_replace(pattern, std::regex(R"(\.)"), R"(\.)");
        pattern = std::regex_replace(pattern, std::regex(R"(\*)"), "[a-z_0-9]*");
        for (const auto& entry : fs::directory_iterator(ROOT / folder))
          if (std::regex_match(entry.path().filename().string(), std::regex(pattern)))
            paths.push_back((folder / entry.path().filename()).string());
        std::sort(paths.begin(), paths.end());
        if (paths.empty()) faults.push_back("the map names " + named + ", which matches no file");
      }
      for (const std::string& path : paths) {
        if (!fs::exists(ROOT / path)) faults.push_back("the map names " + path + ", which is gone");
        const auto same = [&](const RouteFile& f) { return f.path == path; };
        auto known = std::find_if(files.begin(), files.end(), same);
        if (known == files.end())
          files.push_back({path, top});
        else
          known->top = known->top || top;
      }
    }
  }
  return files;
}

// The code without its comments and the contents of its string and character literals, line
// for line.
std::vector<std::string> CodeLines(const std::string& text) {
  std::vector<std::string> lines(1);
  enum { CODE, LINE_COMMENT, BLOCK_COMMENT, STRING, CHARACTER } state = CODE;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\n') {
      lines.emplace_back();
      if (state == LINE_COMMENT) state = CODE;
      continue;
    }
    switch (state) {
      case CODE:
        if (c == '/' && next == '/') {
          state = LINE_COMMENT;
        } else if (c == '/' && next == '*') {
          state = BLOCK_COMMENT;
          i++;
        } else {
          if (c == '"') state = STRING;
          if (c == '\'') state = CHARACTER;
          lines.back() += c;
        }
        break;
      case BLOCK_COMMENT:
        if (c == '*' && next == '/') {
          state = CODE;
          i++;
        }
        break;
      case STRING:
      case CHARACTER:
        if (c == '\\') {
          i++;
        } else if (c == (state == STRING ? '"' : '\'')) {
          lines.back() += c;
          state = CODE;
        }
        break;
      case LINE_COMMENT:
        break;
    }
  }
  return lines;
}

struct Rule {
  const char* what;
  std::regex pattern;
};

const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      {"names the engine mutex", std::regex(R"(\bEngineMutex\b)")},
      {"uses a mutex",
       std::regex(R"(\bmutex\b|\brecursive_mutex\b|\bshared_mutex\b|\block_guard\b|)"
                  R"(\bunique_lock\b|\bscoped_lock\b|\bcondition_variable\b|\btry_lock\b|)"
                  R"(\bpthread_mutex_|\bpthread_cond_|\bsem_wait\b)")},
      {"sleeps or waits",
       std::regex(R"(\bsleep_for\b|\bsleep_until\b|\busleep\b|\bnanosleep\b|\bsleep\s*\(|)"
                  R"(\bwait_for\b|\bwait_until\b|\.wait\s*\(|#include\s*<thread>)")},
      {"allocates",
       std::regex(R"(\bnew\b|\bdelete\b|\bmalloc\s*\(|\bcalloc\s*\(|\brealloc\s*\(|)"
                  R"(\bfree\s*\(|\bmake_unique\b|\bmake_shared\b|\bunique_ptr\b|\bshared_ptr\b|)"
                  R"(std::(vector|string|map|set|list|deque|function|unordered_\w+)\b|)"
                  R"(\bpush_back\b|\bemplace_back\b|\.resize\s*\(|\.reserve\s*\(|)"
                  R"(#include\s*<(vector|string|map|set|list|deque|functional|memory)>)")},
  };
  return rules;
}

// The sources of the repository's own headers that `path` includes.
std::vector<std::string> IncludedSources(const std::string& path) {
  const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\.h")");
  std::vector<std::string> sources;
  std::istringstream text(ReadFile(ROOT / path));
  for (std::string line; std::getline(text, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, include)) continue;
    const std::string source = m[1].str() + ".cpp";
    if (source != path && fs::exists(ROOT / source)) sources.push_back(source);
  }
  return sources;
}

class RouteMap : public testing::Test {
 protected:
  void SetUp() override { files_ = ReadRouteMap(faults_); }
  std::vector<RouteFile> files_;
  std::vector<std::string> faults_;
};

TEST_F(RouteMap, NamesFilesThatExistWithTheOutputsAtTheTop) {
  for (const std::string& fault : faults_)
    ADD_FAILURE() << fault;
  std::set<std::string> top, below;
  for (const RouteFile& f : files_)
    (f.top ? top : below).insert(f.path);
  EXPECT_EQ(top, (std::set<std::string>{"platform/audio/audio_output.cpp",
                                        "platform/audio/null_output.cpp",
                                        "platform/audio/pulse_output.cpp"}));
  for (const char* path : {"platform/audio/engine.cpp", "platform/audio/mixer.cpp",
                           "player/play_state.cpp", "platform/audio/mix_kernel_sse2.cpp"})
    EXPECT_EQ(below.count(path), 1u) << path << " is not on the map";
}

TEST_F(RouteMap, NoFileBelowTheTopLocksSleepsOrAllocates) {
  size_t checked = 0;
  for (const RouteFile& f : files_) {
    if (f.top || !fs::exists(ROOT / f.path)) continue;
    checked++;
    const std::vector<std::string> lines = CodeLines(ReadFile(ROOT / f.path));
    for (size_t n = 0; n < lines.size(); n++)
      for (const Rule& rule : Rules())
        if (std::regex_search(lines[n], rule.pattern))
          ADD_FAILURE() << f.path << ":" << n + 1 << " " << rule.what
                        << ", on the audio thread's route: " << lines[n];
  }
  EXPECT_GT(checked, 10u);
}

TEST_F(RouteMap, ListsEveryFileTheFilesBelowTheTopGoOnTo) {
  std::set<std::string> on_map;
  for (const RouteFile& f : files_)
    on_map.insert(f.path);
  for (const RouteFile& f : files_) {
    if (f.top || !fs::exists(ROOT / f.path)) continue;
    for (const std::string& source : IncludedSources(f.path))
      EXPECT_EQ(on_map.count(source), 1u)
          << f.path << " includes the header of " << source << ", which the map leaves out";
  }
}

// The rules catch what they are for, and not the same words in a comment or a string.
TEST(RouteMapRules, CatchLocksSleepsAndAllocationsInCodeAlone) {
  const auto broken = [](const std::string& code) {
    for (const std::string& line : CodeLines(code))
      for (const Rule& rule : Rules())
        if (std::regex_search(line, rule.pattern)) return std::string(rule.what);
    return std::string();
  };
  EXPECT_EQ(broken("std::lock_guard lock(EngineMutex());"), "names the engine mutex");
  EXPECT_EQ(broken("std::unique_lock lock(m, std::try_to_lock);"), "uses a mutex");
  EXPECT_EQ(broken("#include <mutex>"), "uses a mutex");
  EXPECT_EQ(broken("std::this_thread::sleep_for(ms);"), "sleeps or waits");
  EXPECT_EQ(broken("ready.wait(lock);"), "sleeps or waits");
  EXPECT_EQ(broken("float* f = new float[8];"), "allocates");
  EXPECT_EQ(broken("ticks.push_back(t);"), "allocates");
  EXPECT_EQ(broken("std::vector<int> v;"), "allocates");
  EXPECT_EQ(broken("// never takes the engine mutex, never waits, allocates nothing"), "");
  EXPECT_EQ(broken("const char* s = \"a new mutex\"; /* sleep_for */ int x = 1;"), "");
  EXPECT_EQ(broken("int renew = 1; int mutexes_seen = 0;"), "");
}

}  // namespace
