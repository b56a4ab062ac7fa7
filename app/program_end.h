#pragma once
// Sound, notes and bitmaps, released once. Every way the program ends comes here (closing the
// window, Exit, a signal) or, when Qt ends the process with exit() on losing its display, to
// the same steps registered with atexit; both keep a changed song first (KeepChangedSong,
// app/autosave.h), once nothing plays and while the song is still whole.

void ReleaseResources();
// Registers those steps with atexit (once a process), to run on the calling (GUI) thread only.
void ReleaseAtExit();
// A new start of the program holds its resources again.
void ForgetRelease();
