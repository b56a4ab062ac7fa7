#pragma once
// The end of the event loop, asked for by closing the window, Exit, the song model's stop and
// a signal.

// Ends the event loop (at once if it runs; before it starts if it does not yet).
void QuitLoop();
bool QuitRequested();
// What SIGTERM, SIGHUP, SIGINT and SIGQUIT do (app/exit_signals.h): the program ends as when
// its window is closed. Every event loop ends, a modal dialog's and a message box's included
// (they end as cancelled, a question as No), and so does every loop opened after it; a running
// export is cancelled.
void EndOnSignal();
bool EndedBySignal();
// A new start of the program asks for no end yet.
void ForgetQuitRequest();
