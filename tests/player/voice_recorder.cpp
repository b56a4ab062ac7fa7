/*
 * Implements the voice functions by formatting each call as text and appending it to one shared
 * list, which keeps the order across voices. Nothing here empties the list.
 */
#include "tests/player/voice_recorder.h"

#include "sound/drum_voice.h"
#include "sound/melody_voice.h"

std::vector<std::string> voice_calls;

namespace {

void Record(char kind, int voice, const std::string& what) {
  std::string line(1, kind);
  line += std::to_string(voice);
  line += ' ';
  line += what;
  voice_calls.push_back(line);
}

}  // namespace

std::vector<std::string> CallsOf(const std::string& voice) {
  std::vector<std::string> out;
  // The space is part of the match, so "M1" cannot match a line of "M10". For "M0", the line "M0
  // pan 6" yields "pan 6".
  for (const std::string& c : voice_calls)
    if (c.compare(0, voice.size() + 1, voice + " ") == 0) out.push_back(c.substr(voice.size() + 1));
  return out;
}

// Mode -1 starts a note and 2 releases it; another mode is recorded by number, so it shows up in a
// comparison.
void MelodyControl(uint8_t key, int mode, int track, int freq_adjust) {
  if (mode == -1)
    Record('M', track, "on " + std::to_string(key) + " " + std::to_string(freq_adjust));
  else if (mode == 2)
    Record('M', track, "release");
  else
    Record('M', track, "mode " + std::to_string(mode));
}

void MelodySetPan(int pan, int track) {
  Record('M', track, "pan " + std::to_string(pan));
}

void MelodySetVolume(int volume, int track) {
  Record('M', track, "vol " + std::to_string(volume));
}

void DrumControl(uint8_t key, int mode, int drum) {
  Record('D', drum,
         (mode == 1 ? "hit " : "mode " + std::to_string(mode) + " ") + std::to_string(key));
}

void DrumSetPan(int pan, int drum) {
  Record('D', drum, "pan " + std::to_string(pan));
}

void DrumSetVolume(int volume, int drum) {
  Record('D', drum, "vol " + std::to_string(volume));
}
