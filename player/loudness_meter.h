#pragma once
// The integrated loudness (ITU-R BS.1770-4 with EBU R128's gating, in LUFS) and the true peak
// (the larger channel's peak of the 4x oversampled signal below 96 kHz, 2x below 192 kHz, in
// dBTP) of 16-bit stereo, as libebur128 measures them: the figures an export reports about
// the samples it wrote.
//
// The true peak costs about four times the loudness, and both together about five times the
// render of the mix, so a meter may run on threads of its own: one for the loudness and one for
// each channel's true peak, each fed the same blocks. The figures are the same either way.

#include <cstddef>
#include <cstdint>
#include <memory>

struct Loudness {
  bool measured = false;                // the figures below hold
  double integrated_lufs = -1.0 / 0.0;  // -infinity when every block lies under the gate
  double true_peak_dbtp = -1.0 / 0.0;   // -infinity for digital silence
};

class LoudnessMeter {
 public:
  enum class Threads {
    NONE,  // measured on the caller's thread, in Add
    OWN    // three threads of its own (or on the caller's, should they not start)
  };
  enum class Figures {
    BOTH,          // the integrated loudness and the true peak
    LOUDNESS_ONLY  // the loudness alone (a fifth of the cost); the true peak stays -infinity
  };
  LoudnessMeter(int rate, Threads threads, Figures figures = Figures::BOTH);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  // Adds `frames` interleaved stereo frames (copied).
  void Add(const int16_t* interleaved_stereo, size_t frames);
  // The figures of everything added; waits for the threads. false if the library failed (out
  // of memory), which says nothing about the samples.
  bool Finish(Loudness& out);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The figure with one decimal ("-14.2"), "-inf" for minus infinity.
void FormatLoudnessFigure(double figure, char* text, size_t size);
