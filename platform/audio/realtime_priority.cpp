/*
 * Moves a thread to real-time scheduling by trying the kernel directly, then asking RealtimeKit
 * over the system bus. Each attempt leaves its reason for failing in a string, and the two are
 * printed together only when both fail. The process's real-time CPU limit is changed just before
 * the RealtimeKit request and restored if that is refused, so a direct success leaves it
 * untouched.
 */
#include "platform/audio/realtime_priority.h"

#include <dbus/dbus.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int DBUS_TIMEOUT_MS = 1000;

std::atomic<bool> refusal_told{false};

// RealtimeKit lets a thread run real time only if the process limits its CPU time in real
// time (RLIMIT_RTTIME), so that a runaway thread is stopped: the soft limit is lowered to
// REALTIME_CPU_LIMIT_US for the request. Returns the limit as found, to put back on a refusal.
bool LimitRealTimeCpu(rlimit& found) {
  // False means that nothing was changed, so the caller has nothing to put back.
  if (getrlimit(RLIMIT_RTTIME, &found) != 0) return false;
  const rlim_t wanted = REALTIME_CPU_LIMIT_US;
  if (found.rlim_max != RLIM_INFINITY && found.rlim_max < wanted) return false;
  if (found.rlim_cur != RLIM_INFINITY && found.rlim_cur <= wanted) return false;
  rlimit lowered = found;
  // The hard limit stays as found: with both unlimited, only the soft one becomes 200000, and
  // raising it again later needs no privilege.
  lowered.rlim_cur = wanted;
  return setrlimit(RLIMIT_RTTIME, &lowered) == 0;
}

std::string DbusReason(const DBusError& error, const char* otherwise) {
  if (!dbus_error_is_set(&error)) return otherwise;
  std::string reason = error.name ? error.name : "";
  if (error.message && *error.message)
    reason += std::string(reason.empty() ? "" : ": ") + error.message;
  return reason;
}

bool AskRealtimeKit(int thread_id, int priority, std::string& why_not) {
  DBusError error;
  dbus_error_init(&error);
  // A private connection belongs to this call alone, so it may be closed below; libdbus forbids
  // closing a shared one.
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  if (!bus) {
    why_not = "no system bus (" + DbusReason(error, "no answer") + ")";
    dbus_error_free(&error);
    return false;
  }
  // Connections from dbus_bus_get_private end the process on a disconnect by default; losing the
  // bus must not do that here.
  dbus_connection_set_exit_on_disconnect(bus, false);
  bool granted = false;
  DBusMessage* call =
      dbus_message_new_method_call("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                   "org.freedesktop.RealtimeKit1", "MakeThreadRealtime");
  if (call) {
    dbus_uint64_t thread = static_cast<dbus_uint64_t>(thread_id);
    dbus_uint32_t level = static_cast<dbus_uint32_t>(priority);
    if (dbus_message_append_args(call, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &level,
                                 DBUS_TYPE_INVALID)) {
      // An error reply or a timeout comes back as null with `error` filled in, which is where the
      // reason below is taken from.
      DBusMessage* reply =
          dbus_connection_send_with_reply_and_block(bus, call, DBUS_TIMEOUT_MS, &error);
      if (reply) {
        granted = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        dbus_message_unref(reply);
      }
      if (!granted) why_not = DbusReason(error, "refused");
    }
    dbus_message_unref(call);
  }
  if (!call) why_not = "out of memory";
  dbus_error_free(&error);
  // A private connection has to be closed before its last reference is dropped.
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return granted;
}

bool SetFifo(int thread_id, int priority, std::string& why_not) {
  sched_param param{};
  param.sched_priority = priority;
  if (sched_setscheduler(thread_id, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) return true;
  why_not = std::strerror(errno);
  return false;
}

bool RunsRealTime(int thread_id) {
  const int policy = sched_getscheduler(thread_id);
  // The kernel reports the reset-on-fork flag together with the policy, so it is masked off before
  // comparing.
  return policy >= 0 && ((policy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO ||
                         (policy & ~SCHED_RESET_ON_FORK) == SCHED_RR);
}

}  // namespace

int RaiseThreadToRealTime(int thread_id) {
  // The scheduler calls take 0 to mean the calling thread, which would raise the wrong one.
  if (thread_id <= 0) return 0;
  if (RunsRealTime(thread_id)) return 1;
  // Directly first where the limits allow it (no bus round trip), then RealtimeKit.
  std::string fifo_refused, kit_refused;
  if (SetFifo(thread_id, AUDIO_REALTIME_PRIORITY, fifo_refused)) return 1;
  rlimit found{};
  const bool lowered = LimitRealTimeCpu(found);
  if (AskRealtimeKit(thread_id, AUDIO_REALTIME_PRIORITY, kit_refused)) return 1;
  // Refused: the limit goes back to what it was.
  if (lowered) setrlimit(RLIMIT_RTTIME, &found);
  // The exchange lets a single caller print, even if several threads are refused at once.
  if (!refusal_told.exchange(true))
    std::fprintf(stderr,
                 "murvane: the audio thread runs at normal priority: real time refused "
                 "(SCHED_FIFO: %s; RealtimeKit: %s)\n",
                 fifo_refused.c_str(), kit_refused.c_str());
  return 0;
}
