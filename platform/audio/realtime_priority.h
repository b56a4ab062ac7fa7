#pragma once
// Real-time priority for the audio thread, the way desktop programs get it: RealtimeKit over
// the system D-Bus where it runs, else SCHED_FIFO directly where RLIMIT_RTPRIO (or the
// privilege to ignore it) allows. A refusal says so once a process on stderr, with the
// reasons, and the thread goes on at normal priority. Children never inherit it
// (SCHED_RESET_ON_FORK).
//
// RealtimeKit grants real time only to a process whose real-time CPU time is limited
// (RLIMIT_RTTIME): for its request the soft limit is lowered to REALTIME_CPU_LIMIT_US (where it
// was higher or unlimited); it stays there when granted, and is put back as found when refused.

#include <cstdint>

constexpr int AUDIO_REALTIME_PRIORITY = 20;
constexpr uint64_t REALTIME_CPU_LIMIT_US = 200000;

// Raises the thread `thread_id` (a kernel thread id of this process); 1 when it now runs
// real time, 0 when refused or `thread_id` is 0. Blocks for at most about a second (D-Bus).
int RaiseThreadToRealTime(int thread_id);
