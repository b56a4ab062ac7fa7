#pragma once
// Stand-ins for the voice operations the sequencer calls, recording each call as one line
// ("M0 on 40 1000", "M0 pan 6", "M0 vol 200", "M0 release", "D3 hit 36", "D3 pan 2",
// "D3 vol 9"), so that tests can check what a step does and in which order.

#include <string>
#include <vector>

extern std::vector<std::string> voice_calls;

// The calls recorded for one voice ("M0" ... "M7", "D0" ... "D7"), without the voice prefix.
std::vector<std::string> CallsOf(const std::string& voice);
