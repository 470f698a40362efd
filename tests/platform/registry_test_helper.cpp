// A second process for the registry tests: writes values in separate transactions, or stops inside a change.
//
//   registry_test_helper write STORE KEY PREFIX COUNT
//       waits for one byte on standard input, then writes the REG_DWORD values PREFIX0 .. PREFIX<COUNT-1>
//       (value i holds i) under HKCU\KEY, each write its own transaction; exit 0 when all were written.
//   registry_test_helper stall-create STORE KEY
//       creates HKCU\KEY with its missing parents; after the second key row is written, inside the
//       transaction, prints "inside" and waits to be killed.
//   registry_test_helper stall-delete STORE KEY
//       deletes HKCU\KEY; after the delete statement, inside the transaction, prints "inside" and waits to
//       be killed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "core/object.h"
#include "platform/registry.h"

namespace {

using namespace std::chrono_literals;

kestrom::XOwned<kestrom::TXRegistry> OpenStore(const std::string& store) {
  kestrom::XRegistryOptions options;
  options.StorePath = store;
  // Generous: the other writer's transactions are short, but a loaded machine may stretch them.
  options.BusyTimeout = 60s;
  return kestrom::XMakeOwned<kestrom::TXRegistry>(kestrom::KEY_ALL_ACCESS, options);
}

[[noreturn]] void WaitToBeKilled() {
  std::printf("inside\n");
  std::fflush(stdout);
  while (true) pause();
}

int Write(const std::string& store, const std::string& key, const std::string& prefix, int count) {
  auto registry = OpenStore(store);
  char start = 0;
  if (read(0, &start, 1) != 1) return 3;
  if (!registry->OpenKey(key, true)) {
    std::fprintf(stderr, "helper: %s\n", registry->LastError().c_str());
    return 1;
  }
  for (int i = 0; i < count; ++i) registry->WriteInteger(prefix + std::to_string(i), i);
  return 0;
}

int StallCreate(const std::string& store, const std::string& key) {
  auto registry = OpenStore(store);
  int rows = 0;
  registry->SetChangeHookForTesting([&rows] {
    if (++rows == 2) WaitToBeKilled();
  });
  registry->OpenKey(key, true);
  std::fprintf(stderr, "helper: the change ended without stopping inside it: %s\n", registry->LastError().c_str());
  return 1;
}

int StallDelete(const std::string& store, const std::string& key) {
  auto registry = OpenStore(store);
  registry->SetChangeHookForTesting([] { WaitToBeKilled(); });
  registry->DeleteKey(key);
  std::fprintf(stderr, "helper: the change ended without stopping inside it: %s\n", registry->LastError().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 6) return Write(argv[2], argv[3], argv[4], std::stoi(argv[5]));
    if (mode == "stall-create" && argc == 4) return StallCreate(argv[2], argv[3]);
    if (mode == "stall-delete" && argc == 4) return StallDelete(argv[2], argv[3]);
    std::fprintf(stderr, "helper: bad arguments\n");
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "helper: %s\n", error.what());
    return 1;
  }
}
