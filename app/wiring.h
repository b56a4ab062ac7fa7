#pragma once
// The start-up and shut-down steps that connect the song model, the sound engine, the
// sequencer and the view, one function per step (StartMurvane and ReleaseResources call them in
// order); the panels and dialogs are rows of the table of screens (app/screens/screens.h).

#include "platform/ui/window_system.h"

// Fills the song's hooks: messages, orderly stop, the panels' displays, voices, sequencer, view.
void ConnectSongHooks();

// Start-up steps, in this order; between them StartMurvane sets up the scroll state
// (ScrollInit) and makes the panels (CreatePanels).
void CreateViewSurfaces();    // back buffer and the sprite sheets MUSIC, NOTE, NUMBER, PAN
void StartSound();            // the sound device and "Wave.dat"
void ConnectPlayerReadout();  // the sequencer's read-out and page turn, taken by a GUI timer

// Shut-down.
void ShutDownSound();
void DeleteViewSurfaces();
