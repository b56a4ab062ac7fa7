#pragma once
// The sound engine's operations that the wiring connects, behind plain declarations: the sound
// headers and the song model's header cannot share a file at present (both define
// MELODY_TRACK_COUNT).

void StartSoundEngine();  // SoundInit, then LoadWaveTable
void StopSoundEngine();   // SoundShutdown
int SelectMelodyWaveOf(int track, int wave);
int LoadDrumWaveOf(int drum, int wave);  // the drum sample that `wave` names
void PreviewNoteOf(int key, int track, int freq_adjust);
