#pragma once
// Every connection between the shell and the other layers (song hooks, sound, sequencer, view,
// panels and dialog procedures) is made in wiring.cpp, one function per step, so that the
// whole program is put together in one place.

#include "platform/ui/window_system.h"

class QPainter;

// Fills the song's hooks: messages, orderly stop, the panels' displays, voices, sequencer, view.
void ConnectSongHooks();

// Start-up, in this order (the panels, app/screens.h, come between the scroll state and
// the read-out).
void CreateViewSurfaces();    // back buffer and the sprite sheets MUSIC, NOTE, NUMBER, PAN
void StartSound();            // the sound device and "Wave.dat"
void StartScrollState();      // scroll ranges and the first view position
void ConnectPlayerReadout();  // the sequencer's read-out and page turn, taken by a GUI timer

// The editor: redraw into the back buffer, paint, mouse and scroll bars.
void RedrawEditorView();
void PresentEditor(QPainter& painter);
void EditorLeftClick();
void EditorRightClick();
void EditorHScroll(int action, int position);
void EditorVScroll(int action, int position);

// Sequencer and view operations of the commands.
void StopSequencer();       // returns when no step runs and none will start
void SeekSequencerStart();  // the play position to step 0
void ScrollViewToStart();   // the view to measure 0

// Shut-down.
void ShutDownSound();
void DeleteViewSurfaces();
