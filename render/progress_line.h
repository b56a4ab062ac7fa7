#pragma once
// The progress line on stderr: shown only once a render has taken a second, so that short
// renders print nothing, then rewritten in place a few times a second; ended with a newline.

#include <cstdint>
#include <cstdio>
#include <functional>

class ProgressLine {
 public:
  // `now` gives seconds on a steady clock.
  ProgressLine(std::FILE* out, int rate, std::function<double()> now);

  // `done` of `total` frames rendered.
  void Update(uint64_t done, uint64_t total);
  // Ends the line if one was shown.
  void Finish();

 private:
  void Print(uint64_t done, uint64_t total);

  std::FILE* out_;
  int rate_;
  std::function<double()> now_;
  double start_;
  double last_print_ = -1;
  bool shown_ = false;
};

// Minutes and seconds of `frames` at `rate`, as "3:07".
void FormatDuration(uint64_t frames, int rate, char* text, size_t size);
