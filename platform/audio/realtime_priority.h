#pragma once
// Real-time priority for the audio thread, the way desktop programs get it: RealtimeKit over
// the system D-Bus where it runs, else SCHED_FIFO directly where RLIMIT_RTPRIO (or the
// privilege to ignore it) allows. A refusal is quiet: the thread goes on at normal priority.
// Children never inherit it (SCHED_RESET_ON_FORK).

constexpr int AUDIO_REALTIME_PRIORITY = 20;

// Raises the thread `thread_id` (a kernel thread id of this process); 1 when it now runs
// real time, 0 when refused or `thread_id` is 0. Blocks for at most about a second (D-Bus).
int RaiseThreadToRealTime(int thread_id);
