/*
 * Fills the shared waveform table from the first candidate path that can be opened, even if that
 * file is short. Each attempt reads into a local table without the engine mutex, then copies it
 * over the shared one under it, so holders of the mutex never see a partly loaded table. A failed
 * attempt leaves the table as it was.
 */
#include "sound/wave_table.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/audio/engine.h"

WaveTable wave_table = {};

namespace {

std::string ExecutableFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  return exe.parent_path().string();
}

}  // namespace

int LoadWaveTableFrom(const std::string& path) {
  std::error_code error;
  // Keeps out directories, which `fopen` can open for reading on Linux.
  if (!std::filesystem::is_regular_file(path, error)) return 0;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  WaveTable loaded = {};
  size_t got = std::fread(loaded.samples, 1, sizeof loaded.samples, file);
  std::fclose(file);
  (void)got;  // a short file leaves the rest of the table silent
  std::lock_guard lock(EngineMutex());
  wave_table = loaded;
  return 1;
}

int LoadWaveTable(std::string* looked_in) {
  std::vector<std::string> candidates = {WAVE_FILE_NAME};
  std::string folder = ExecutableFolder();
  if (!folder.empty()) {
    // For the folder /opt/app/bin these are /opt/app/bin/Wave.dat and
    // /opt/app/share/murvane/Wave.dat.
    candidates.push_back(folder + "/" + WAVE_FILE_NAME);
    // An installed program finds its data relative to itself, wherever the prefix now is.
    candidates.push_back(
        (std::filesystem::path(folder).parent_path() / "share/murvane" / WAVE_FILE_NAME).string());
  }
#ifdef MURVANE_DATA_DIR
  candidates.push_back(std::string(MURVANE_DATA_DIR) + "/" + WAVE_FILE_NAME);
#endif
  for (const std::string& path : candidates)
    if (LoadWaveTableFrom(path)) return 1;
  if (looked_in) {
    looked_in->clear();
    for (const std::string& path : candidates)
      *looked_in += (looked_in->empty() ? "" : ", ") + path;
  }
  return 0;
}
