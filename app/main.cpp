/*
 * Strips the latency option first, so that argv[1] can be the song.
 */
#include "app/latency_option.h"
#include "app/shell.h"

int main(int argc, char** argv) {
  if (!ApplyLatencyOption(argc, argv)) return 2;
  return RunMurvane(argc, argv);
}
