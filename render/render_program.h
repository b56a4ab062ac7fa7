#pragma once
// murvane-render: a song file into a WAV file, without a window or a sound device.

// The whole program: parses the command line, loads the wave table and the song, exports and
// says what went wrong in one English line on stderr. Returns the exit code: 0 done (or
// --help), 1 the song, the wave table or the output failed, 2 bad arguments.
int RunRender(int argc, const char* const* argv);
