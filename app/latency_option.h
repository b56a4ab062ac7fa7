#pragma once
// The command line's `--latency MS` (or `--latency=MS`): the sound output's latency from
// render to ear, 2 to 200 ms. Taken out of the arguments before anything else reads them.

#include <string>

// Removes the option from argc/argv (the rest keep their order) and stores the value in
// `*latency_ms` (untouched when the option is absent). "" on success, else why the value was
// refused.
std::string TakeLatencyOption(int& argc, char** argv, int* latency_ms);

// TakeLatencyOption for the program: sets the output's default latency, or prints the
// refusal on stderr and returns false.
bool ApplyLatencyOption(int& argc, char** argv);
