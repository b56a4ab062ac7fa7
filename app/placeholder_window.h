#pragma once

// Runs the program until its window closes; returns the exit code.
int RunMurvane(int argc, char** argv);
