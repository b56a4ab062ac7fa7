#pragma once
// The table of 100 single-cycle waveforms read from "Wave.dat" (no header: waveform n is the
// 256 signed 8-bit samples at offset n x 256).

#include <cstdint>
#include <string>

constexpr int WAVE_COUNT = 100;
constexpr int WAVE_LENGTH = 256;
constexpr const char* WAVE_FILE_NAME = "Wave.dat";

struct WaveTable {
  int8_t samples[WAVE_COUNT][WAVE_LENGTH];
};

// All zeros (silence) until loaded.
extern WaveTable wave_table;

// Reads "Wave.dat" from the current directory, else beside the executable, else from
// share/murvane beside the executable's folder (an installed program, wherever its prefix is),
// else from the data directory fixed when the program was built. 1 if a file was read; 0 if
// none could be opened (the table is then silence), with the paths tried, comma-separated, in
// `looked_in` when given. A shorter file fills only what it holds; the rest stays silent.
int LoadWaveTable(std::string* looked_in = nullptr);
// The same from one path.
int LoadWaveTableFrom(const std::string& path);
