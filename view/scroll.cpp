// Not written yet: the view position alone.

#include "view/scroll.h"

namespace {
ScrollState scroll_state;
}

ScrollState ScrollGet() {
  return scroll_state;
}

int ScrollInit() {
  scroll_state = ScrollState{};
  return 1;
}

void ScrollSetMeasure(int m) {
  scroll_state.measure = m > 256 ? 256 : m;
}
