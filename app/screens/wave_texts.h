#pragma once
// The texts of the wave selection dialog (UTF-8). Its labels are in its template; the drum
// samples' names are the sound engine's (sound/drum_voice.h).

// A melody list's entry: the wave's number in two digits.
inline constexpr const char* FORMAT_WAVE_ENTRY = "Wave-%d%d";
