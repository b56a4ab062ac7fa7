#pragma once
// What the track panel offers the rest of the program; its procedure is TrackPanelProc
// (app/screens/screens.h).

// Shows the song's edited track (its number, its button held down).
void ShowEditedTrack();
// Unmutes and unsolos every track (a new or opened song starts with all of them sounding) and
// shows it on the buttons.
void ClearTrackMutesShown();
