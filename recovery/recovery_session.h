#pragma once
// Each running program marks its session with a file in the recovery folder
// ("session~<id>.lock") that it holds locked for as long as it runs and removes on a clean exit.
// A marker that is still there but no longer locked belongs to a program that was killed,
// crashed or lost its power: its kept copies are offered at the next start-up. No Qt.

#include <string>
#include <vector>

struct SessionMark {
  int fd = -1;       // the open, locked marker (the lock goes with the process)
  std::string file;  // "" when no marker could be made
};

// Makes and locks this session's marker in `folder` (made if missing). False when it could
// not; the program then runs without one (its copies are still kept and listed).
bool MarkSession(const std::string& folder, const std::string& session, SessionMark& mark);
// A clean exit: removes the marker.
void EndSession(SessionMark& mark);

// The sessions whose program ended without a clean exit. Each one's marker is claimed (renamed
// away, then removed), so only one program that starts after it asks about it, and only once.
std::vector<std::string> ClaimEndedSessions(const std::string& folder, const std::string& own);
