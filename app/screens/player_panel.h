#pragma once
// What the player panel offers the rest of the program; its procedure is PlayerPanelProc
// (app/screens/screens.h).

// The read-out: the play position as measure and step within the measure.
void ShowPlayPosition(int measure, int step);

// Stops the step clock, releases the melody voices and takes the play mark away; returns when
// no step runs and none will start. Stop does it, and so does every ending of the program.
void StopSequencer();
