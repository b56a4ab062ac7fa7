/*
 * Moves a thread to real-time scheduling by trying the cheaper ways first. A thread that already
 * runs real time is left alone; otherwise the scheduler is asked directly, and only after a
 * refusal does a D-Bus request go to RealtimeKit. The CPU limit must be set before that request.
 * It applies to the whole process and stays even if the request is refused.
 */
#include "platform/audio/realtime_priority.h"

#include <dbus/dbus.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr int DBUS_TIMEOUT_MS = 1000;

// RealtimeKit lets a thread run real time only if the process limits its CPU time in real
// time (RLIMIT_RTTIME), so that a runaway thread is stopped; 200 ms is what it allows.
void LimitRealTimeCpu() {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return;
  const rlim_t wanted = 200000;  // microseconds
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return;
  // The limit is only ever lowered: unlimited becomes 200000, while 100000 stays.
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted) {
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_RTTIME, &limit);
  }
}

bool AskRealtimeKit(int thread_id, int priority) {
  DBusError error;
  dbus_error_init(&error);
  // A private connection, because libdbus does not allow a shared one to be closed as this one is
  // below.
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  if (!bus) {
    dbus_error_free(&error);
    return false;
  }
  // By default libdbus ends the process when a bus connection from this call is lost.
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
      DBusMessage* reply =
          dbus_connection_send_with_reply_and_block(bus, call, DBUS_TIMEOUT_MS, &error);
      if (reply) {
        granted = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        dbus_message_unref(reply);
      }
    }
    dbus_message_unref(call);
  }
  dbus_error_free(&error);
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return granted;
}

bool SetFifo(int thread_id, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return sched_setscheduler(thread_id, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

bool RunsRealTime(int thread_id) {
  const int policy = sched_getscheduler(thread_id);
  // The kernel reports the reset-on-fork flag together with the policy, so it is masked out before
  // comparing.
  return policy >= 0 && ((policy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO ||
                         (policy & ~SCHED_RESET_ON_FORK) == SCHED_RR);
}

}  // namespace

int RaiseThreadToRealTime(int thread_id) {
  if (thread_id <= 0) return 0;
  if (RunsRealTime(thread_id)) return 1;
  // Directly first where the limits allow it (no bus round trip), then RealtimeKit.
  if (SetFifo(thread_id, AUDIO_REALTIME_PRIORITY)) return 1;
  LimitRealTimeCpu();
  if (AskRealtimeKit(thread_id, AUDIO_REALTIME_PRIORITY)) return 1;
  return 0;
}
