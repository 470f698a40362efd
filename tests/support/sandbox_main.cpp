// Test main: every test program runs inside a private home, with the platform message loop on this thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/message_loop.h"
#include "support/sandbox.h"

// Under LeakSanitizer, the allocations that system libraries keep for the life of the process (listed in
// tests/lsan.supp) are not reported as leaks. The sanitizer runtime looks this reserved name up.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" const char* __lsan_default_options() { return "suppressions=" KESTROM_LSAN_SUPPRESSIONS; }

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  kestrom::testing::Sandbox sandbox;
  kestrom::platform::InitializeMainThread();
  const int result = RUN_ALL_TESTS();
  kestrom::platform::WaitForStartedThreads();
  return result;
}
