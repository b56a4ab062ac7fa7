/*
 * Hands the command line to RunRender and returns its result as exit status.
 */
#include "render/render_program.h"

int main(int argc, char** argv) {
  return RunRender(argc, argv);
}
