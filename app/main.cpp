#include "app/placeholder_window.h"

int main(int argc, char** argv) { return RunMurvane(argc, argv); }
