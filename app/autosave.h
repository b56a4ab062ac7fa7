#pragma once
// Autosave: while the song has changes that are neither saved nor kept, a copy of it is kept
// in the recovery folder every interval (60 s; `MURVANE_AUTOSAVE_SECONDS` shortens it), and
// before New, Open, Exit or the close box discard it. "Changed" compares the song's encoded
// bytes, by digest, with those last saved, loaded or kept, so undoing back to the saved song
// counts as unchanged. The GUI thread only encodes; a thread of its own writes
// (recovery/autosave_writer.h). Each song the session holds (at start, after New, Open or a
// restore) has an identity of its own, so its copies are never pruned for another song's.
// When a copy cannot be kept the user is told once a session, and the discarding commands ask
// before they drop changes that are neither saved nor kept.

#include <string>

class KeptCopyWriter;

// This session's autosave: the recovery folder, its marker, the writer thread and the timer.
// Nothing happens (and nothing is kept) until it is started.
void StartAutosave();
// A clean exit: writes what is still queued and removes the session's marker.
void EndAutosave();
// The end after an exit signal: as EndAutosave, but when the song had changes that were not
// saved the marker stays, so the next start offers the copy as after a crash.
void EndAutosaveAfterSignal();
// An exit that is not clean (Qt's exit() on losing the display): writes what is still queued
// and ends the writer's thread, but leaves the marker, so the next start offers the last copy.
// Touches nothing of Qt.
void AbandonAutosave();
bool AutosaveRunning();

// A song of its own begins (at start, after New or Open): a new identity, and the song is
// what its file holds.
void BeginNewSong();
// The song is now what its file holds (after a load or a save).
void MarkSongUnchanged();
// The song was just saved to its file: as MarkSongUnchanged, and when it is a restored copy
// saved exactly as it was restored, that copy (the newest of the song it came from) is not
// needed any more either.
void MarkSongSaved();
// The song is now a kept copy (restored from the copy of song `restored_from`, its identity):
// a song of its own, with nothing to keep until it changes.
void MarkSongKept(const std::string& restored_from);
// Keeps the song if it has changes that are neither saved nor kept; never waits for the disk.
void KeepChangedSong();
// Before New, Open, a restore, Exit or the close box drop the song: keeps it if it has changes,
// waits (briefly) for the copy, and when it could not be kept tells why (once a session) and
// asks "変更はどこにも保存されていません。破棄しますか？". True when the song may go.
bool KeepChangedSongBeforeDiscard();

// The writer, for the recovery commands and the tests; nullptr while autosave is stopped.
KeptCopyWriter* AutosaveWriter();
// The session's recovery folder ("" while stopped).
std::string AutosaveFolder();
// The interval in milliseconds (from `MURVANE_AUTOSAVE_SECONDS` when it is a positive number).
int AutosaveIntervalMs();
// The identity of the song the session holds now ("" while stopped).
std::string CurrentSongId();
