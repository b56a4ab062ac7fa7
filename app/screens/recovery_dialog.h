#pragma once
// "復元": the kept copies, newest first; its procedure is RecoveryDialogProc
// (app/screens/screens.h).

#include <string>
#include <vector>

// The entries the dialog lists the next time it opens, one text a kept copy, newest first.
void SetRestoreEntries(std::vector<std::string> entries);
