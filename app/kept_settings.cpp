#include "app/kept_settings.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include "player/audio_format.h"
#include "player/song_export.h"

namespace fs = std::filesystem;

namespace {

// A kept window position beyond this is no position any screen has.
constexpr int MAX_COORDINATE = 100000;
// Of a window's top edge (where a window manager puts the title bar) at least this much must
// lie on a screen for the user to take hold of it.
constexpr int GRIP_WIDTH = 48, GRIP_HEIGHT = 16;
constexpr int TITLE_ROOM = 32;

struct KeptValues {
  bool on = false;
  std::string path;
  std::map<std::string, QPoint> places;        // by window name
  std::map<std::string, std::string> folders;  // by dialog name
  std::string extension;
  int passes = 0;
};
KeptValues kept;

struct PlacedWindow {
  QPointer<QWidget> window;
  std::string name;
  QPoint at;  // where the program put its client area
};

// A window manager's frame (or the offscreen platform's) shifts a window's client area by its
// border and title bar once it is shown; a window whose client area lies within this of where
// the program put it has not been moved by the user, and is not kept: its first start's place
// (or the one it was given back) stays, for every window system it may next start on.
constexpr int FRAME_SHIFT = 48;
std::vector<PlacedWindow> placed;

std::string SettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/murvane/murvane.conf";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/murvane/murvane.conf";
  return "";
}

QString QPath(const std::string& path) {
  return QString::fromLocal8Bit(path.c_str());
}

bool ParseInt(const QString& text, int low, int high, int& out) {
  const std::string s = text.trimmed().toStdString();
  int value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || error != std::errc{} || end != s.data() + s.size()) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

bool IsAudioExtension(const std::string& extension) {
  return !extension.empty() && extension.find('.') == std::string::npos &&
         extension.find('/') == std::string::npos &&
         AudioFormatForPath("x." + extension).has_value();
}

// Every value of the file that the program understands, each checked on its own; what cannot
// be used is named in `ignored`.
void ReadValues(QSettings& file, std::vector<std::string>& ignored) {
  std::map<std::string, std::pair<bool, bool>> coordinates;  // name: x valid, y valid
  std::map<std::string, QPoint> places;
  int unknown = 0;
  for (const QString& key : file.allKeys()) {
    const std::string k = key.toStdString();
    const QString text = file.value(key).toString();
    const auto refuse = [&] {
      ignored.push_back(k + " (\"" + text.left(40).toStdString() + "\")");
    };
    if (key.startsWith(QLatin1String("windows/")) &&
        (key.endsWith(QLatin1String("_x")) || key.endsWith(QLatin1String("_y")))) {
      const std::string name = k.substr(8, k.size() - 10);
      int value = 0;
      if (name.empty() || !ParseInt(text, -MAX_COORDINATE, MAX_COORDINATE, value)) {
        refuse();
        continue;
      }
      const bool is_x = key.endsWith(QLatin1String("_x"));
      (is_x ? places[name].rx() : places[name].ry()) = value;
      (is_x ? coordinates[name].first : coordinates[name].second) = true;
    } else if (key.startsWith(QLatin1String("folders/"))) {
      const std::string folder = text.toStdString();
      if (folder.empty() || folder[0] != '/' || key.size() <= 8) {
        refuse();
        continue;
      }
      kept.folders[k.substr(8)] = folder;
    } else if (key == QLatin1String("export/extension")) {
      if (!IsAudioExtension(text.toStdString())) {
        refuse();
        continue;
      }
      kept.extension = text.toStdString();
    } else if (key == QLatin1String("export/passes")) {
      if (!ParseInt(text, EXPORT_MIN_PASSES, EXPORT_MAX_PASSES, kept.passes)) refuse();
    } else {
      ++unknown;
    }
  }
  // A position needs both of its coordinates.
  for (const auto& [name, valid] : coordinates) {
    if (valid.first && valid.second) kept.places[name] = places[name];
  }
  if (unknown > 0) ignored.push_back(std::to_string(unknown) + " unknown entries");
}

// One value into the file; a damaged or unreadable one is replaced (it holds nothing of the
// song, and what of it could be used has been read).
bool Write(const char* key, const QVariant& value) {
  if (!kept.on || kept.path.empty()) return false;
  std::error_code ec;
  fs::create_directories(fs::path(kept.path).parent_path(), ec);
  if (fs::exists(kept.path, ec) && !fs::is_regular_file(kept.path, ec)) fs::remove(kept.path, ec);
  bool written = false;
  {
    QSettings file(QPath(kept.path), QSettings::IniFormat);
    if (file.status() == QSettings::NoError) {
      file.setValue(QLatin1String(key), value);
      file.sync();
      written = file.status() == QSettings::NoError;
    }
  }
  if (!written) {
    // Damaged: what of it could be used was read at the start; a new file takes its place.
    fs::remove(kept.path, ec);
    QSettings file(QPath(kept.path), QSettings::IniFormat);
    file.setValue(QLatin1String(key), value);
    file.sync();
    written = file.status() == QSettings::NoError;
  }
  static bool told = false;
  if (!written && !told)
    std::fprintf(stderr, "murvane: cannot write the settings to %s\n", kept.path.c_str());
  told = told || !written;
  return written;
}

// `at` for a window of `size`, or, when too little of its top edge would lie on any screen,
// the nearest place inside the primary screen.
QPoint OnScreen(QPoint at, QSize size) {
  const QRect grip(at, QSize(size.width(), GRIP_HEIGHT));
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect on = grip.intersected(s->availableGeometry());
    if (on.width() >= std::min(GRIP_WIDTH, size.width()) && on.height() >= GRIP_HEIGHT) return at;
  }
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return at;
  // Clear of the top edge by a title bar's height, so that a window manager's frame fits too.
  const QRect room = primary->availableGeometry().adjusted(0, TITLE_ROOM, 0, 0);
  return {std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())),
          std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()))};
}

}  // namespace

std::string UseKeptSettings(bool forget) {
  kept = KeptValues{};
  placed.clear();
  kept.path = SettingsPath();
  kept.on = !kept.path.empty();
  if (!kept.on) return "";
  std::error_code ec;
  if (forget) fs::remove(kept.path, ec);
  if (!fs::exists(kept.path, ec)) return kept.path;
  QSettings file(QPath(kept.path), QSettings::IniFormat);
  if (file.status() != QSettings::NoError || !fs::is_regular_file(kept.path, ec)) {
    std::fprintf(stderr, "murvane: the settings in %s cannot be read; the defaults apply\n",
                 kept.path.c_str());
    return kept.path;
  }
  std::vector<std::string> ignored;
  ReadValues(file, ignored);
  if (!ignored.empty()) {
    std::string line;
    for (const std::string& i : ignored)
      line += (line.empty() ? "" : ", ") + i;
    std::fprintf(stderr, "murvane: ignored in %s: %s\n", kept.path.c_str(), line.c_str());
  }
  return kept.path;
}

void StopKeptSettings() {
  kept = KeptValues{};
  placed.clear();
}

void PlaceKeptWindow(WindowHandle window, const char* name) {
  if (!kept.on || !window) return;
  const auto it = kept.places.find(name);
  if (it != kept.places.end()) {
    const QPoint at = OnScreen(it->second, window->size());
    MoveWindowTo(window, at.x(), at.y());
  }
  placed.push_back({window, name, window->geometry().topLeft()});
}

void KeepWindowPlaces() {
  for (const PlacedWindow& p : placed) {
    if (!p.window) continue;
    // The client area's corner: the place that comes back the same with a frame or without.
    const QPoint at = p.window->geometry().topLeft();
    if (std::abs(at.x() - p.at.x()) <= FRAME_SHIFT && std::abs(at.y() - p.at.y()) <= FRAME_SHIFT)
      continue;
    const std::string key = "windows/" + p.name;
    Write((key + "_x").c_str(), at.x());
    Write((key + "_y").c_str(), at.y());
    kept.places[p.name] = at;
  }
}

std::string InKeptFolder(const char* dialog, const std::string& path, bool over_its_folder) {
  if (!kept.on) return path;
  const auto it = kept.folders.find(dialog);
  if (it == kept.folders.end()) return path;
  std::error_code ec;
  if (!fs::is_directory(it->second, ec)) return path;  // gone since: the dialog's default
  const fs::path p(path);
  if (p.has_parent_path() && !over_its_folder) return path;
  return (fs::path(it->second) / p.filename()).string();
}

void KeepFolderOf(const char* dialog, const std::string& chosen) {
  if (!kept.on) return;
  std::error_code ec;
  const std::string folder = fs::absolute(chosen, ec).parent_path().string();
  if (ec || folder.empty() || kept.folders[dialog] == folder) return;
  kept.folders[dialog] = folder;
  Write(("folders/" + std::string(dialog)).c_str(), QPath(folder));
}

std::string KeptExportExtension() {
  return kept.on && !kept.extension.empty() ? kept.extension : "wav";
}

void KeepExportExtension(const std::string& chosen_path) {
  if (!kept.on) return;
  std::string extension = fs::path(chosen_path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!IsAudioExtension(extension) || extension == kept.extension) return;
  kept.extension = extension;
  Write("export/extension", QString::fromStdString(extension));
}

int KeptExportPasses() {
  return kept.on && kept.passes > 0 ? kept.passes : EXPORT_MIN_PASSES;
}

void KeepExportPasses(int passes) {
  if (!kept.on || passes == kept.passes || passes < EXPORT_MIN_PASSES || passes > EXPORT_MAX_PASSES)
    return;
  kept.passes = passes;
  Write("export/passes", passes);
}
