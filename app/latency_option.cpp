/*
 * Takes the latency option out of the command line and makes its value the output's default. The
 * parser compacts argv in place and returns an error text, empty on success. The wrapper seeds the
 * value with the current default, so an absent option sets that same value again, while a refusal
 * sets nothing.
 */
#include "app/latency_option.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/audio/audio_output.h"
#include "platform/audio/latency_step_up.h"

namespace {

constexpr std::string_view OPTION = "--latency";

std::string Refusal(std::string_view value) {
  return "murvane: --latency takes a whole number of milliseconds from " +
         std::to_string(LATENCY_MIN_MS) + " to " + std::to_string(LATENCY_LIMIT_MS) + " (got \"" +
         std::string(value) + "\")";
}

}  // namespace

std::string TakeLatencyOption(int& argc, char** argv, int* latency_ms) {
  for (int i = 1; i < argc; i++) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    int taken = 0;
    std::string_view value;
    if (arg == OPTION) {
      if (i + 1 >= argc) return "murvane: --latency needs a value in milliseconds";
      value = argv[i + 1];
      taken = 2;
    } else if (arg.size() > OPTION.size() && arg.substr(0, OPTION.size()) == OPTION &&
               arg[OPTION.size()] == '=') {
      value = arg.substr(OPTION.size() + 1);
      taken = 1;
    } else {
      continue;
    }
    int ms = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
    // The end check refuses trailing text: from_chars reads "20ms" as 20 and stops at the m.
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() ||
        ms < LATENCY_MIN_MS || ms > LATENCY_LIMIT_MS)
      return Refusal(value);
    *latency_ms = ms;
    // With argc 4 and the option and its value at 1 and 2, argv[3] moves to 1 and the null to 2.
    for (int j = i; j + taken <= argc; j++)
      argv[j] = argv[j + taken];  // argv[argc] is the terminating null, moved too
    argc -= taken;
    // The next argument now sits at i, so it is looked at again; a repeated option overrides the
    // earlier one.
    i--;
  }
  return "";
}

bool ApplyLatencyOption(int& argc, char** argv) {
  int latency_ms = DefaultAudioLatencyMs();
  const std::string refused = TakeLatencyOption(argc, argv, &latency_ms);
  if (!refused.empty()) {
    std::fprintf(stderr, "%s\n", refused.c_str());
    return false;
  }
  SetDefaultAudioLatencyMs(latency_ms);
  return true;
}
