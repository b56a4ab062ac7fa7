#pragma once
// Recovery: the start-up question after a session that ended without a clean exit, and
// "復元...", the list of every kept copy (app/recovery_dialog.cpp). A restored copy becomes the
// song as an Open would make it, under the song's own file name, so 上書き保存 writes it where
// the user was saving it.

#include <string>
#include <vector>

#include "app/autosave_store.h"

// The newest copy kept by one of the `ended` sessions that is newer than its song's own
// file (or whose file is gone); false when there is none.
bool CopyToRecover(const std::vector<KeptCopy>& copies, const std::vector<std::string>& ended,
                   KeptCopy& found);

// At start-up, after StartAutosave: asks once whether to restore the last work of a session
// that ended without a clean exit, and restores it on Yes.
void OfferRecovery();

// Opens a kept copy as the song, named as the song it was kept of (a changed song is kept
// first, as Open does). 1 when opened.
int RestoreKeptCopy(const KeptCopy& copy);

// "復元...": the list of kept copies, newest first, or a notice that there are none.
void CommandRestore();

// The list the recovery dialog shows (set by CommandRestore before it opens the dialog).
const std::vector<KeptCopy>& ListedKeptCopies();
// The text of one entry of that list.
std::string KeptCopyEntryText(const KeptCopy& copy);
