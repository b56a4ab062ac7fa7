// The request for real-time priority: where the machine refuses it, one line on stderr says so
// with the reasons (once a process, however many threads ask), and the real-time CPU limit is
// left as it was found; where it is granted, the limit is as found or RealtimeKit's 200 ms.

#include "platform/audio/realtime_priority.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

int Raise() {
  int got = -1;
  std::thread worker([&] { got = RaiseThreadToRealTime(static_cast<int>(syscall(SYS_gettid))); });
  worker.join();
  return got;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    n++;
  return n;
}

// Where the process runs with the privilege to ignore RLIMIT_RTPRIO (as root in a container),
// it gives it up first: effective capabilities cleared, RLIMIT_RTPRIO 0. Then a refusal is sure
// unless RealtimeKit answers on the system bus.
void GiveUpRealTimePrivilege() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) == 0) {
    data[0].effective = data[1].effective = 0;
    syscall(SYS_capset, &header, data);
  }
  rlimit none{0, 0};
  setrlimit(RLIMIT_RTPRIO, &none);
}

TEST(RealtimePriority, ARefusalIsToldOnceWithItsReasonsAndTheCpuLimitStaysAsFound) {
  GiveUpRealTimePrivilege();
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &before), 0);
  testing::internal::CaptureStderr();
  const int first = Raise();
  const int second = Raise();
  const std::string told = testing::internal::GetCapturedStderr();
  rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &after), 0);
  EXPECT_EQ(after.rlim_max, before.rlim_max);
  if (first == 1 && second == 1) {
    EXPECT_EQ(told, "");
    EXPECT_TRUE(after.rlim_cur == before.rlim_cur || after.rlim_cur == REALTIME_CPU_LIMIT_US)
        << after.rlim_cur;
    GTEST_SKIP() << "this machine grants real time: no refusal to tell";
  }
  std::printf("%s", told.c_str());
  EXPECT_EQ(after.rlim_cur, before.rlim_cur) << "a refused request leaves the limit as found";
  EXPECT_EQ(Count(told, "\n"), 1u) << told;
  EXPECT_EQ(Count(told, "runs at normal priority: real time refused (SCHED_FIFO: "), 1u) << told;
  EXPECT_NE(told.find("; RealtimeKit: "), std::string::npos) << told;
  // Each reason is said, not left blank.
  EXPECT_EQ(told.find("SCHED_FIFO: ;"), std::string::npos) << told;
  EXPECT_EQ(told.find("RealtimeKit: )"), std::string::npos) << told;
}

}  // namespace
