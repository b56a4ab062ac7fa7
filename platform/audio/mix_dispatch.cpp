#include "platform/audio/mix_dispatch.h"

#include <atomic>

namespace {

// Read by the render loop once a stretch, written by the GUI side: atomics, so that neither
// side needs the engine mutex for them.
std::atomic<bool> chosen{false};
std::atomic<MixInstructionSet> chosen_set{MixInstructionSet::SSE2};
std::atomic<MixKernel> chosen_kernel{MixStretchSse2};

MixKernel KernelFor(MixInstructionSet set) {
#if MURVANE_MIX_KERNELS_X86
  switch (set) {
    case MixInstructionSet::AVX2:
      return MixStretchAvx2;
    case MixInstructionSet::AVX512:
      return MixStretchAvx512;
    case MixInstructionSet::SSE2:
      break;
  }
#else
  (void)set;
#endif
  return MixStretchSse2;
}

void Choose(MixInstructionSet set) {
  chosen_kernel.store(KernelFor(set), std::memory_order_relaxed);
  chosen_set.store(set, std::memory_order_relaxed);
  chosen.store(true, std::memory_order_relaxed);
}

}  // namespace

const char* MixInstructionSetName(MixInstructionSet set) {
  switch (set) {
    case MixInstructionSet::AVX2:
      return "AVX2";
    case MixInstructionSet::AVX512:
      return "AVX-512";
    case MixInstructionSet::SSE2:
      break;
  }
  return "SSE2";
}

int MixInstructionSetSupported(MixInstructionSet set) {
  if (set == MixInstructionSet::SSE2) return 1;  // the baseline, in portable vector types
#if MURVANE_MIX_KERNELS_X86
  // True only where the operating system also saves the wider registers.
  __builtin_cpu_init();
  if (set == MixInstructionSet::AVX2) return __builtin_cpu_supports("avx2") ? 1 : 0;
  if (set == MixInstructionSet::AVX512) return __builtin_cpu_supports("avx512f") ? 1 : 0;
#endif
  // Builds without the x86 kernels refuse AVX2 and AVX512 here, before KernelFor could quietly
  // substitute SSE2.
  return 0;
}

MixInstructionSet BestMixInstructionSet() {
  if (MixInstructionSetSupported(MixInstructionSet::AVX512)) return MixInstructionSet::AVX512;
  if (MixInstructionSetSupported(MixInstructionSet::AVX2)) return MixInstructionSet::AVX2;
  return MixInstructionSet::SSE2;
}

void ChooseMixKernel() {
  if (!chosen.load(std::memory_order_relaxed)) Choose(BestMixInstructionSet());
}

MixKernel ChosenMixKernel() {
  return chosen_kernel.load(std::memory_order_relaxed);
}

MixInstructionSet ChosenMixInstructionSet() {
  return chosen_set.load(std::memory_order_relaxed);
}

int UseMixInstructionSet(MixInstructionSet set) {
  if (!MixInstructionSetSupported(set)) return 0;
  Choose(set);
  return 1;
}
