#pragma once
// SIGTERM, SIGHUP (the desktop logging out), SIGINT and SIGQUIT end the program in order instead
// of killing it where it stands. The handler does nothing but ask a running WAV export to stop
// (RequestExportCancel, a lock-free flag) and write the signal's number into a pipe
// (async-signal-safe, and never blocking); the GUI thread reads the pipe from its event loop
// and calls the function it was given. So a signal never breaks into a save: the save
// runs to its end on the GUI thread before the loop sees the signal.

// Installs the handlers; call it first thing, before the window system starts. A signal that
// arrives before the event loop runs waits in the pipe. SIGHUP, SIGINT and SIGQUIT stay
// ignored where the program was started with them ignored (nohup, a background job). A second
// call installs the handlers again over whatever was set in between.
void CatchExitSignals();

// Once a QCoreApplication exists: `on_signal` runs on the GUI thread, from the event loop
// (a modal dialog's included), once for every batch of signals read from the pipe. A second
// call replaces the function.
void WatchExitSignals(void (*on_signal)());
