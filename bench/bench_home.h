// A private home for a benchmark run, so that nothing it installs or registers reaches the real user's files.
#pragma once

#include <filesystem>

namespace kestrom::bench {

// Creates a fresh folder under $TMPDIR (else /tmp) and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR (mode 0700) and TMPDIR into it, KESTROM_REGISTRY at a
// registry store inside it and KESTROM_RUN_SCOPE at "user" (a per-user run even as root); XDG_CONFIG_DIRS
// and XDG_DATA_DIRS are unset. The destructor removes the folder with everything in it; the variables keep
// pointing there, so it is destroyed at the very end of the program.
// Not thread-safe: create it before any thread starts and before anything reads those variables (the system
// service computes its folders once, from them).
class BenchHome {
 public:
  BenchHome();
  ~BenchHome();
  BenchHome(const BenchHome&) = delete;
  BenchHome& operator=(const BenchHome&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // The run's temporary folder (TMPDIR), for the benchmark's own files.
  std::filesystem::path Temporary() const { return root_ / "tmp"; }

 private:
  std::filesystem::path root_;
};

}  // namespace kestrom::bench
