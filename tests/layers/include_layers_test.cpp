// Every `#include "..."` of the code against the layer table of ARCHITECTURE.md: a folder may
// include its own headers and those of the layers its row names under "uses" (directly or
// through them; "everything" names every row above), and a row may name only rows above it.
// The table is read from the document, so the document and the code must agree. A Qt header
// (`#include <Q...>`) is allowed only in a row that names Qt under "uses" or uses a row that
// does, so a room such as the store of kept copies stays without Qt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  std::vector<std::string> folders;  // without the trailing slash
  std::vector<std::string> targets;
  std::string uses;
  std::set<size_t> allowed;  // rows whose headers this layer may include, itself included
  bool qt = false;           // whether it may include Qt's headers
};

struct LayerTable {
  std::vector<Layer> rows;
  std::vector<std::string> faults;
};

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line.substr(1));
  std::string cell;
  while (std::getline(in, cell, '|'))
    cells.push_back(cell);
  return cells;
}

std::vector<std::string> QuotedNames(const std::string& cell) {
  std::vector<std::string> names;
  for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    const size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    std::string name = cell.substr(open + 1, close - open - 1);
    open = close + 1;
    if (name.empty()) continue;
    while (!name.empty() && name.back() == '/')
      name.pop_back();
    names.push_back(name);
  }
  return names;
}

// The name of a `#include "name"` line, or "" for any other line.
std::string QuotedInclude(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return {};
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || line[i] != '"') return {};
  const size_t end = line.find('"', i + 1);
  if (end == std::string::npos || end == i + 1) return {};
  return line.substr(i + 1, end - i - 1);
}

bool InFolder(const std::string& path, const std::string& folder) {
  return path == folder || path.rfind(folder + "/", 0) == 0;
}

// The name of a `#include <name>` line, or "" for any other line.
std::string AngleInclude(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return {};
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || line[i] != '<') return {};
  const size_t end = line.find('>', i + 1);
  if (end == std::string::npos || end == i + 1) return {};
  return line.substr(i + 1, end - i - 1);
}

// Qt's headers all begin with a capital Q (<QWidget>, <QtCore/qglobal.h>).
bool IsQtHeader(const std::string& name) {
  return name.size() > 1 && name[0] == 'Q' && std::isalpha(static_cast<unsigned char>(name[1]));
}

// The row whose folder holds `path` (the longest such folder), or -1.
int RowOfPath(const LayerTable& table, const std::string& path) {
  int best = -1;
  size_t best_length = 0;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    for (const std::string& folder : table.rows[r].folders) {
      if (InFolder(path, folder) && folder.size() >= best_length) {
        best = int(r);
        best_length = folder.size();
      }
    }
  }
  return best;
}

// A name in a "uses" cell: a target of the table, or a folder or file inside one of its rows.
int RowOfName(const LayerTable& table, const std::string& name) {
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const auto& targets = table.rows[r].targets;
    if (std::find(targets.begin(), targets.end(), name) != targets.end()) return int(r);
  }
  return RowOfPath(table, name);
}

// The first table of the document whose header has the columns folder, target and uses.
LayerTable ParseLayerTable(const std::string& document) {
  LayerTable table;
  std::stringstream in(document);
  std::string line;
  int folder_column = -1, target_column = -1, uses_column = -1;
  bool in_table = false;
  while (std::getline(in, line)) {
    const bool table_line = line.rfind("|", 0) == 0;
    if (in_table && !table_line) break;
    if (!table_line) continue;
    const std::vector<std::string> cells = Cells(line);
    if (!in_table) {
      for (size_t c = 0; c < cells.size(); ++c) {
        std::string head = cells[c];
        head.erase(std::remove(head.begin(), head.end(), ' '), head.end());
        if (head == "folder") folder_column = int(c);
        if (head == "target") target_column = int(c);
        if (head == "uses") uses_column = int(c);
      }
      in_table = folder_column >= 0 && target_column >= 0 && uses_column >= 0;
      continue;
    }
    if (line.find("---") != std::string::npos) continue;
    const int last = std::max({folder_column, target_column, uses_column});
    if (int(cells.size()) <= last) {
      table.faults.push_back("a table row with too few cells: " + line);
      continue;
    }
    Layer layer;
    layer.folders = QuotedNames(cells[folder_column]);
    layer.targets = QuotedNames(cells[target_column]);
    layer.uses = cells[uses_column];
    table.rows.push_back(layer);
  }
  if (table.rows.empty()) table.faults.push_back("no layer table (folder, target, uses) found");

  for (size_t r = 0; r < table.rows.size(); ++r) {
    Layer& layer = table.rows[r];
    layer.allowed.insert(r);
    if (layer.uses.find("everything") != std::string::npos) {
      for (size_t above = 0; above < r; ++above)
        layer.allowed.insert(above);
    }
    for (const std::string& name : QuotedNames(layer.uses)) {
      const int used = RowOfName(table, name);
      if (used < 0) {
        table.faults.push_back("`" + name + "` in the uses of row " + std::to_string(r + 1) +
                               " is no folder or target of the table");
      } else if (size_t(used) >= r) {
        table.faults.push_back("row " + std::to_string(r + 1) + " uses `" + name +
                               "`, which is not listed above it");
      } else {
        // Rows above are complete already, so this takes what the used layer may use too.
        layer.allowed.insert(table.rows[used].allowed.begin(), table.rows[used].allowed.end());
      }
    }
    layer.qt = layer.uses.find("Qt") != std::string::npos;
    for (size_t used : layer.allowed)
      layer.qt = layer.qt || (used != r && table.rows[used].qt);
  }
  return table;
}

bool IsCodeFile(const fs::path& p) {
  static const std::set<std::string> extensions = {".h", ".hpp", ".cpp", ".cc", ".cxx", ".inc"};
  return extensions.count(p.extension().string()) > 0;
}

// Every fault of the code (path -> contents) against the table.
std::vector<std::string> IncludeFaults(const LayerTable& table,
                                       const std::map<std::string, std::string>& code) {
  std::vector<std::string> faults = table.faults;
  for (const auto& [path, contents] : code) {
    const int row = RowOfPath(table, path);
    if (row < 0) {
      faults.push_back(path + " lies in no folder of the layer table");
      continue;
    }
    std::stringstream in(contents);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string system = AngleInclude(line);
      if (IsQtHeader(system) && !table.rows[row].qt)
        faults.push_back(path + ":" + std::to_string(number) + " includes <" + system +
                         ">, a Qt header, and its row uses no Qt");
      const std::string name = QuotedInclude(line);
      if (name.empty()) continue;
      // A quoted include is looked for beside the including file first, then from the root.
      const std::string beside =
          (fs::path(path).parent_path() / name).lexically_normal().generic_string();
      const std::string included = code.count(beside) ? beside : name;
      const int used = RowOfPath(table, included);
      const std::string where = path + ":" + std::to_string(number) + " includes \"" + included;
      if (used < 0)
        faults.push_back(where + "\", which lies in no folder of the layer table");
      else if (!table.rows[row].allowed.count(size_t(used)))
        faults.push_back(where + "\", a layer its row does not use");
    }
  }
  return faults;
}

// The code of the repository: every code file outside hidden folders and build trees.
std::map<std::string, std::string> RepositoryCode(const fs::path& root) {
  std::map<std::string, std::string> code;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& p = it->path();
    if (it->is_directory()) {
      if (p.filename().string().rfind(".", 0) == 0 || fs::exists(p / "CMakeCache.txt"))
        it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || !IsCodeFile(p)) continue;
    std::ifstream in(p, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    code[fs::relative(p, root).generic_string()] = contents.str();
  }
  return code;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines)
    all += "\n  " + l;
  return all;
}

TEST(IncludeLayers, EveryIncludeOfTheCodeStaysWithinTheLayersTheTableAllows) {
  const fs::path root = MURVANE_SOURCE_DIR;
  std::ifstream document(root / "ARCHITECTURE.md");
  ASSERT_TRUE(document) << "ARCHITECTURE.md is missing";
  std::stringstream text;
  text << document.rdbuf();
  const LayerTable table = ParseLayerTable(text.str());
  const std::map<std::string, std::string> code = RepositoryCode(root);
  ASSERT_TRUE(code.count("song/song.h")) << "the scan found none of the code";
  const std::vector<std::string> faults = IncludeFaults(table, code);
  EXPECT_TRUE(faults.empty())
      << "ARCHITECTURE.md's layer table does not allow these; change the code, or give the "
         "folder its row (folder, target, holds, uses) and name what it uses:"
      << Joined(faults);
}

// The rules on a small table of their own, so that a table or a check that accepted too
// much would show here.
TEST(IncludeLayers, TheCheckAllowsOnlyWhatTheRowsUse) {
  const std::string document =
      "Layers:\n\n"
      "| folder | target | holds | uses |\n"
      "|---|---|---|---|\n"
      "| `base/` | `lib_base` | basics | standard library only |\n"
      "| `io/sub/` | `lib_io` | output | `lib_base` |\n"
      "| `mid/` | `lib_mid` | middle | `io/sub`; RtAudio |\n"
      "| `top/` | `lib_top`, `prog` | the program | everything |\n"
      "| `side/` | | a tool | `mid/names.h` |\n"
      "| `gui/` | `lib_gui` | windows | `lib_base`; Qt |\n"
      "| `app/` | `lib_app` | the program | `lib_gui` |\n"
      "\n| other | table |\n|---|---|\n| `late/` | `x` |\n";
  const LayerTable table = ParseLayerTable(document);
  ASSERT_TRUE(table.faults.empty()) << Joined(table.faults);

  struct Case {
    const char* file;
    const char* includes;
    bool allowed;
  };
  const Case cases[] = {
      {"base/a.cpp", "base/a.h", true},
      {"base/a.cpp", "io/sub/out.h", false},  // the first row uses none
      {"io/sub/out.cpp", "base/a.h", true},
      {"mid/m.cpp", "io/sub/out.h", true},
      {"mid/m.cpp", "base/a.h", true},  // through the layer it uses
      {"mid/m.cpp", "top/t.h", false},
      {"top/t.cpp", "mid/m.h", true},
      {"top/t.cpp", "side/s.h", false},  // "everything" is everything above
      {"side/s.cpp", "base/a.h", true},
      {"side/s.cpp", "top/t.h", false},
      {"top/t.cpp", "late/l.h", false},  // a second table lists no layers
      {"top/t.cpp", "nowhere/n.h", false},
      {"base/a.cpp", "../top/t.h", false},  // beside the file, a layer it does not use
      {"late/l.cpp", "base/a.h", false},    // code outside every listed folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " -> " + c.includes);
    const std::map<std::string, std::string> code = {
        {c.file, std::string("#pragma once\n  #  include \"") + c.includes + "\"  // why\n"},
        {"top/t.h", ""}};
    EXPECT_EQ(IncludeFaults(table, code).empty(), c.allowed) << Joined(IncludeFaults(table, code));
  }

  // Qt's headers only where a row uses Qt, directly or through a row it uses.
  const Case system_cases[] = {
      {"gui/g.cpp", "QWidget", true},   {"app/a.cpp", "QApplication", true},
      {"base/a.cpp", "QWidget", false}, {"top/t.cpp", "QtCore/qglobal.h", false},
      {"base/a.cpp", "vector", true},   {"mid/m.cpp", "queue", true},
  };
  for (const Case& c : system_cases) {
    SCOPED_TRACE(std::string(c.file) + " -> <" + c.includes + ">");
    const std::map<std::string, std::string> code = {
        {c.file, std::string("#include <") + c.includes + ">\n"}};
    EXPECT_EQ(IncludeFaults(table, code).empty(), c.allowed) << Joined(IncludeFaults(table, code));
  }

  // A table that names a layer below a row, or a name it does not hold, is itself at fault.
  for (const char* uses : {"`top/`", "`lib_top`", "`unknown`"}) {
    SCOPED_TRACE(uses);
    const std::string bad = "| folder | target | uses |\n|---|---|---|\n| `a/` | `la` | " +
                            std::string(uses) + " |\n| `top/` | `lib_top` | `la` |\n";
    EXPECT_FALSE(ParseLayerTable(bad).faults.empty());
  }
}

}  // namespace
