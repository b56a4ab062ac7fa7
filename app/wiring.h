#pragma once
// The connections between the shell and the other layers (song hooks, sound, sequencer,
// view) are made in wiring.cpp, one function per step, so that the program is put together in
// one place; the panels and dialogs are rows of the table of screens (app/screens.h).

#include "platform/ui/window_system.h"

// Fills the song's hooks: messages, orderly stop, the panels' displays, voices, sequencer, view.
void ConnectSongHooks();

// Start-up steps, in this order; between them StartMurvane sets up the scroll state
// (ScrollInit) and makes the panels (CreatePanels).
void CreateViewSurfaces();    // back buffer and the sprite sheets MUSIC, NOTE, NUMBER, PAN
void StartSound();            // the sound device and "Wave.dat"
void ConnectPlayerReadout();  // the sequencer's read-out and page turn, taken by a GUI timer

// Stops the step clock and releases the melody voices; returns when no step runs and none
// will start.
void StopSequencer();

// Shut-down.
void ShutDownSound();
void DeleteViewSurfaces();
