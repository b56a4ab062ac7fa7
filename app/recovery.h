#pragma once
// Recovery: the start-up question after a session that ended without a clean exit, and
// "復元...", the list of every kept copy (app/screens/recovery_dialog.cpp). A restored copy becomes the
// song as an Open would make it, under the song's own file name, so 上書き保存 writes it where
// the user was saving it.

#include <string>
#include <vector>

#include "recovery/autosave_store.h"

// The work the `ended` sessions left: of each of their songs the newest copy, when it is newer
// than the song's own file (or that file is gone), newest first.
std::vector<KeptCopy> CopiesToRecover(const std::vector<KeptCopy>& copies,
                                      const std::vector<std::string>& ended);

// The start-up question about `offered`, with `more` other works waiting in "復元...".
std::string RecoveryQuestion(const KeptCopy& offered, int more);

// At start-up, after StartAutosave: asks once whether to restore the newest work left by the
// sessions that ended without a clean exit (naming the song, when it was kept and its notes,
// and how many more "復元..." lists), and restores it on Yes.
void OfferRecovery();

// Opens a kept copy as the song, named as the song it was kept of (an unknown copy as a new
// song); a changed song is kept first, as Open does. 1 when opened.
int RestoreKeptCopy(const KeptCopy& copy);

// "復元...": the list of kept copies, newest first, or a notice that there are none.
void CommandRestore();

// The text of one entry of that list.
std::string KeptCopyEntryText(const KeptCopy& copy);
