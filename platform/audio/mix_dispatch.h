#pragma once
// Which instruction set the mixer's inner loop uses: the widest this processor has, chosen once
// when the mixer is first opened. Tests and benchmarks may force another one.

#include "platform/audio/mix_kernels.h"

enum class MixInstructionSet { SSE2, AVX2, AVX512 };

constexpr MixInstructionSet MIX_INSTRUCTION_SETS[] = {
    MixInstructionSet::SSE2, MixInstructionSet::AVX2, MixInstructionSet::AVX512};

const char* MixInstructionSetName(MixInstructionSet set);
// 1 when this processor (and the operating system, for the wider registers) can run `set`.
int MixInstructionSetSupported(MixInstructionSet set);
MixInstructionSet BestMixInstructionSet();

// None of these takes the engine mutex: the choice is kept in atomics.
//
// Chooses the best set unless one was chosen already. OpenMixer calls it.
void ChooseMixKernel();
// The kernel chosen (the SSE2 one before any choice), read once a stretch.
MixKernel ChosenMixKernel();
MixInstructionSet ChosenMixInstructionSet();

// For tests and benchmarks: mixes with `set` from now on (from the next stretch). 0, and no
// change, when this processor lacks it.
int UseMixInstructionSet(MixInstructionSet set);
