#pragma once
// Undo and redo in the main window: the two menu commands, the menu commands that are one
// step each (New, Open, one session of the song settings or of the wave dialog), the state of
// the two entries, and the history's connection at start-up.

// Empties the history and makes every press in the editor one step of it.
void ConnectUndoHistory();

// Around a menu command: begins its step when the command is one, and keeps the step when the
// song changed. A range dialog's commands are not: each of its "Go!" is a step of its own.
void BeginCommandStep(int command);
void EndCommandStep();

// "元に戻す" and "やり直し": the song as before the newest step, or as after the newest undone
// one, with the editor, the panels, the voices and the view following it. Nothing while the
// song plays.
void CommandUndo();
void CommandRedo();

// Greys each of the two entries, and so its keys, when there is nothing to undo or redo.
void ShowUndoEntries();
