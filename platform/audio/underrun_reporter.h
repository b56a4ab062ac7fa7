#pragma once
// Writes one line on stderr for each burst of underruns ("audio underrun: ..."), and one when
// repeated underruns raised the output's latency. A thread of normal priority watches the
// output's status ten times a second, so the audio thread never writes to a terminal; a burst
// ends after half a second without a new underrun. Started and stopped (joined) with the
// output.

void StartUnderrunReporter();
void StopUnderrunReporter();
