// Install throughput: a tree of 5,000 files (~200 MB) built into an install package, loaded from disk and
// installed by RunInstall, beside `tar -xzf` of a .tar.gz of the same tree; with the peak heap of the install.
//
// The tree, the package and the archive are made once, untimed, inside a private home (bench_home.h) that is
// removed at the end. Every iteration installs into an empty folder: the folder of the previous iteration is
// removed and the system's dirty pages are written out (`sync`) before the timed part starts. Times are wall
// times: both sides write files and tar runs as child processes, which this process's CPU time leaves out.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_heap.h"
#include "bench_home.h"
#include "bench_support.h"
#include "bench_timing.h"
#include "core/date_time.h"
#include "core/error.h"
#include "core/message_dialog.h"
#include "install/model/file_items.h"
#include "install/model/folder_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/install_state.h"
#include "install/run/install_run.h"
#include "persistence/filer.h"
#include "platform/process.h"
#include "support/tool_environment.h"

namespace kestrom::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kFileCount = 5000;
constexpr std::int64_t kTreeBytes = 200'000'000;
constexpr std::int64_t kSmallestFile = 1024;
constexpr std::int64_t kLargestFile = 4 * 1024 * 1024;
// File sizes are log-normal around this median, with this deviation of their natural logarithm, before they
// are clamped and scaled to the tree's total: most files are a few KB, about one in a hundred passes 500 KB.
constexpr double kMedianFileBytes = 8 * 1024;
constexpr double kSizeSpread = 1.8;
const char* const kTopFolders[] = {"bin", "lib", "share", "doc", "data", "plugins"};
const char* const kSubFolders[] = {"core", "extra", "locale", "media", "tools"};
const char* const kExtensions[] = {".txt", ".dat", ".bin"};  // by DataKind

// One file of the tree; `crc` is zlib's crc32 of its bytes.
struct FilePlan {
  std::string relative;
  std::int64_t size = 0;
  DataKind kind = DataKind::kText;
  std::uint64_t seed = 0;
  std::uint32_t crc = 0;
};

// The tree: its folders (relative, every parent before its children) and files.
struct TreePlan {
  std::vector<std::string> folders;
  std::vector<FilePlan> files;
  std::int64_t total_bytes = 0;
};

// kFileCount sizes adding up to kTreeBytes within 0.1%: the first the largest size, the second the smallest,
// the others drawn log-normal, clamped to the bounds and scaled together until they fit the total.
std::vector<std::int64_t> PlanSizes(Random& random) {
  std::vector<double> drawn(kFileCount);
  for (double& size : drawn) size = kMedianFileBytes * std::exp(kSizeSpread * random.Normal());
  std::vector<std::int64_t> sizes(kFileCount);
  sizes[0] = kLargestFile;
  sizes[1] = kSmallestFile;
  const std::int64_t fixed = kLargestFile + kSmallestFile;
  double scale = 1.0;
  for (int round = 0; round < 50; ++round) {
    std::int64_t total = fixed;
    for (int i = 2; i < kFileCount; ++i) {
      sizes[i] = std::clamp<std::int64_t>(std::llround(drawn[i] * scale), kSmallestFile, kLargestFile);
      total += sizes[i];
    }
    if (std::llabs(total - kTreeBytes) <= kTreeBytes / 1000) break;
    scale *= static_cast<double>(kTreeBytes - fixed) / static_cast<double>(total - fixed);
  }
  return sizes;
}

TreePlan MakeTreePlan() {
  TreePlan tree;
  for (const char* top : kTopFolders) {
    tree.folders.push_back(top);
    for (const char* sub : kSubFolders) tree.folders.push_back(std::string(top) + "/" + sub);
  }
  Random random(0x496E7374616C6CULL);
  const std::vector<std::int64_t> sizes = PlanSizes(random);
  for (int i = 0; i < kFileCount; ++i) {
    FilePlan file;
    file.size = sizes[static_cast<std::size_t>(i)];
    file.kind = PickKind(random);
    file.seed = random.Next();
    const std::string& folder = tree.folders[random.Below(static_cast<std::uint32_t>(tree.folders.size()))];
    file.relative = folder + "/file-" + std::to_string(i) + kExtensions[static_cast<int>(file.kind)];
    tree.total_bytes += file.size;
    tree.files.push_back(std::move(file));
  }
  return tree;
}

std::uint32_t ZlibCrc(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::string ErrorText(const std::string& what) {
  const TXErrorData& error = ThreadErrorData();
  return what + " (code " + std::to_string(error.Code) + (error.Text.empty() ? "" : ": ") + error.Text + ")";
}

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// Runs `program` with a command line and waits for it; false with `error` set unless it exits with 0.
bool RunProgram(const std::string& program, const std::string& parameters, std::string* error) {
  const TStartProcessResult result = StartProcess(program, parameters, "", false, false, true);
  if (!result.Started) {
    *error = program + " did not start (error " + std::to_string(result.SystemError) + ")";
    return false;
  }
  if (result.ExitCode.value_or(-1) != 0) {
    *error = program + " " + parameters + " ended with status " + std::to_string(result.ExitCode.value_or(-1));
    return false;
  }
  return true;
}

// Answers every dialog with its default button and keeps the texts: an install that asks or complains has
// failed as a benchmark. Main thread only (the install runs there).
class RecordingDialogs : public IXMessageDialogs {
 public:
  int ShowMessage(const XMessageDialogRequest& request) override {
    texts_.push_back(request.Text);
    return request.DefaultResult;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
};

// What the benchmarks share: the tree on disk, the package and the archive made from it, the folder installed
// into, and what was learnt making them.
struct Fixture {
  TreePlan tree;
  fs::path tree_folder;
  fs::path package_path;
  fs::path archive_path;
  fs::path target_folder;
  std::int64_t package_bytes = 0;
  std::int64_t archive_bytes = 0;
  std::string error;  // not empty: making the fixture failed
};

fs::path g_work_folder;        // set by main, inside the private home
std::uint32_t g_lg_id = 9;     // the language the tool environment made current
double g_tar_files_per_s = 0;  // of BM_TarExtract, once measured in this run

// An install item for every folder, then one for every file with its bytes (and a fixed time stamp), each
// stopping the run when it fails; saved as an install package at the fixture's path. The tree's files are
// written beside as they are generated.
bool MakeTreeAndPackage(Fixture& fixture) {
  XOwned<TXInstall> package(XCreate<TXInstall>());
  package->Title = "Install benchmark";
  for (const std::string& folder : fixture.tree.folders) {
    fs::create_directories(fixture.tree_folder / folder);
    auto* item = XCreate<TXUIFolderItem>();
    item->FolderName = "<install>" + folder + "/";
    item->ErrorOptions = eoAbort;
    package->Items().Add(item);
  }
  const TDateTime stamp = EncodeDate(2024, 3, 14) + EncodeTime(9, 26, 53, 0);
  std::vector<std::uint8_t> bytes;
  for (FilePlan& file : fixture.tree.files) {
    FillBytes(file.kind, file.seed, file.size, bytes);
    file.crc = ZlibCrc(bytes);
    std::ofstream out(fixture.tree_folder / file.relative, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      fixture.error = "cannot write " + (fixture.tree_folder / file.relative).string();
      return false;
    }
    auto* item = XCreate<TXUIFileItem>();
    item->FileName = "<install>" + file.relative;
    item->ErrorOptions = eoAbort;
    TXStreamObject& data = item->Data();
    data.DataStream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    data.DataStream().SetPosition(0);
    data.SetSize(static_cast<std::int64_t>(bytes.size()));
    data.SetFileName(fs::path(file.relative).filename().string());
    data.SetTimeStamp(stamp);
    package->Items().Add(item);
  }
  if (!SaveObjectToFile(fixture.package_path.string(), &NewFiler<TXInstallFiler>, package.get())) {
    fixture.error = ErrorText("cannot save the package " + fixture.package_path.string());
    return false;
  }
  return true;
}

Fixture MakeFixture() {
  Fixture fixture;
  fixture.tree = MakeTreePlan();
  fixture.tree_folder = g_work_folder / "tree";
  fixture.package_path = g_work_folder / "tree.xq";
  fixture.archive_path = g_work_folder / "tree.tar.gz";
  fixture.target_folder = g_work_folder / "target";
  if (!MakeTreeAndPackage(fixture)) return fixture;
  if (!RunProgram("tar", "-czf " + Quoted(fixture.archive_path) + " -C " + Quoted(fixture.tree_folder) + " .",
                  &fixture.error)) {
    return fixture;
  }
  std::error_code error;
  fixture.package_bytes = static_cast<std::int64_t>(fs::file_size(fixture.package_path, error));
  fixture.archive_bytes = static_cast<std::int64_t>(fs::file_size(fixture.archive_path, error));
  if (error) fixture.error = "cannot measure the package and the archive: " + error.message();
  return fixture;
}

const Fixture& TheFixture() {
  static const Fixture fixture = MakeFixture();
  return fixture;
}

// Makes the target folder empty and writes out what the system still holds of earlier iterations.
bool PrepareEmptyTarget(const Fixture& fixture, std::string* error) {
  std::error_code failure;
  fs::remove_all(fixture.target_folder, failure);
  if (failure || !fs::create_directories(fixture.target_folder, failure)) {
    *error = "cannot empty " + fixture.target_folder.string() + ": " + failure.message();
    return false;
  }
  return RunProgram("sync", "", error);
}

// Checks that the target folder holds the tree's files, each with its size and bytes, and no other file.
bool VerifyInstalled(const Fixture& fixture, std::string* error) {
  std::int64_t regular_files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fixture.target_folder)) {
    if (entry.is_regular_file()) ++regular_files;
  }
  if (regular_files != static_cast<std::int64_t>(fixture.tree.files.size())) {
    *error = std::to_string(regular_files) + " files in " + fixture.target_folder.string() + ", expected " +
             std::to_string(fixture.tree.files.size());
    return false;
  }
  for (const FilePlan& file : fixture.tree.files) {
    const fs::path path = fixture.target_folder / file.relative;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (static_cast<std::int64_t>(bytes.size()) != file.size || ZlibCrc(bytes) != file.crc) {
      *error = path.string() + " is missing or differs from the " + KindName(file.kind) + " file of the tree";
      return false;
    }
  }
  return true;
}

// The fixture, or null after skipping the benchmark with the reason it could not be made.
const Fixture* ReadyFixture(benchmark::State& state) {
  const Fixture& fixture = TheFixture();
  if (!fixture.error.empty()) {
    state.SkipWithError(fixture.error.c_str());
    return nullptr;
  }
  return &fixture;
}

// The tree's file count and uncompressed size, beside every benchmark's figures.
void ReportTree(benchmark::State& state, const Fixture& fixture) {
  state.counters["files"] = static_cast<double>(fixture.tree.files.size());
  state.counters["tree_MB"] = static_cast<double>(fixture.tree.total_bytes) / kMegabyte;
}

// Extracts the archive with tar into an empty folder; one pass, wall time. Answers false with `error` set.
bool ExtractWithTar(const Fixture& fixture, Spent& spent, std::string* error) {
  if (!PrepareEmptyTarget(fixture, error)) return false;
  const Stopwatch watch;
  if (!RunProgram("tar", "-xzf " + Quoted(fixture.archive_path) + " -C " + Quoted(fixture.target_folder), error)) {
    return false;
  }
  watch.AddTo(spent);
  return true;
}

// Baseline: `tar -xzf` of the .tar.gz of the tree into an empty folder (gzip runs as tar's child). Files per
// second and MB/s of the tree's uncompressed bytes.
void BM_TarExtract(benchmark::State& state) {
  const Fixture* fixture = ReadyFixture(state);
  if (fixture == nullptr) return;
  Spent total;
  std::string error;
  bool verified = false;
  for (auto _ : state) {
    Spent spent;
    if (!ExtractWithTar(*fixture, spent, &error) || (!verified && !VerifyInstalled(*fixture, &error))) {
      state.SkipWithError(error.c_str());
      return;
    }
    verified = true;
    EndIteration(state, spent, total);
  }
  const double runs = static_cast<double>(state.iterations());
  g_tar_files_per_s = static_cast<double>(fixture->tree.files.size()) * runs / total.wall;
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(fixture->tree.total_bytes) * runs));
  state.counters["files_per_s"] = g_tar_files_per_s;
  state.counters["MB_per_s"] = MegabytesPerSecond(static_cast<double>(fixture->tree.total_bytes) * runs, total.wall);
  state.counters["archive_MB"] = static_cast<double>(fixture->archive_bytes) / kMegabyte;
  ReportTree(state, *fixture);
}
BENCHMARK(BM_TarExtract)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One install: the wall time of loading the package and of RunInstall, and the most heap bytes held at once
// while both ran, over what was held before.
struct InstallPass {
  Spent load;
  Spent run;
  long long peak_heap = 0;
};

// Loads the package from disk and installs it into an empty folder, as the setup program does (a progress
// callback that takes each item's text and percentage; no uninstall log). False with `error` set when the run
// failed or showed a message.
bool InstallPackage(const Fixture& fixture, InstallPass& pass, std::string* error) {
  if (!PrepareEmptyTarget(fixture, error)) return false;
  ResetInstallState();
  TXInstallState& install_state = InstallState();
  install_state.InstallLgID = g_lg_id;
  install_state.InstallFolder = fixture.target_folder.string() + "/";
  const auto dialogs = std::make_shared<RecordingDialogs>();
  SetMessageDialogs(dialogs);
  std::int64_t progress_calls = 0;
  int last_percent = 0;
  const XInstallProgress progress = [&](TXUISection, const std::string&, int percent) {
    ++progress_calls;
    last_percent = percent;
  };

  const long long held_before = ResetHeapPeak();
  XOwned<TXInstall> package(XCreate<TXInstall>());
  const Stopwatch load_watch;
  const bool loaded = LoadObjectFromFile(fixture.package_path.string(), &NewFiler<TXInstallFiler>, package.get());
  load_watch.AddTo(pass.load);
  if (!loaded) {
    *error = ErrorText("cannot load " + fixture.package_path.string());
    SetMessageDialogs(nullptr);
    return false;
  }
  const Stopwatch run_watch;
  const bool installed = RunInstall(*package, progress);
  run_watch.AddTo(pass.run);
  pass.peak_heap = HeapPeakBytes() - held_before;
  package.reset();
  SetMessageDialogs(nullptr);
  if (!dialogs->Texts().empty()) {
    *error = "the install showed a message: " + dialogs->Texts().front();
    return false;
  }
  if (!installed || progress_calls == 0 || last_percent < 1) {
    *error = "the install did not complete";
    return false;
  }
  return true;
}

// Loads the package from disk and runs RunInstall into an empty folder. Files per second and MB/s of the
// tree's uncompressed bytes; vs_tar is the install's speed over tar's (above 1: the install is faster); load_s
// and run_s the mean seconds of the load and of RunInstall, cpu_s this process's CPU seconds per install;
// peak_heap_MB the most heap held at once during an install, beside the package's size on disk and the tree's.
void BM_Install(benchmark::State& state) {
  const Fixture* fixture = ReadyFixture(state);
  if (fixture == nullptr) return;
  Spent total;
  Spent load;
  Spent run;
  long long peak_heap = 0;
  std::string error;
  bool verified = false;
  for (auto _ : state) {
    InstallPass pass;
    if (!InstallPackage(*fixture, pass, &error) || (!verified && !VerifyInstalled(*fixture, &error))) {
      state.SkipWithError(error.c_str());
      return;
    }
    verified = true;
    Spent spent;
    spent.wall = pass.load.wall + pass.run.wall;
    spent.cpu = pass.load.cpu + pass.run.cpu;
    EndIteration(state, spent, total);
    load.wall += pass.load.wall;
    run.wall += pass.run.wall;
    peak_heap = std::max(peak_heap, pass.peak_heap);
  }
  if (g_tar_files_per_s <= 0) {
    Spent tar;
    if (!ExtractWithTar(*fixture, tar, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    g_tar_files_per_s = static_cast<double>(fixture->tree.files.size()) / tar.wall;
  }
  const double runs = static_cast<double>(state.iterations());
  const double files_per_s = static_cast<double>(fixture->tree.files.size()) * runs / total.wall;
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(fixture->tree.total_bytes) * runs));
  state.counters["files_per_s"] = files_per_s;
  state.counters["MB_per_s"] = MegabytesPerSecond(static_cast<double>(fixture->tree.total_bytes) * runs, total.wall);
  state.counters["vs_tar"] = files_per_s / g_tar_files_per_s;
  state.counters["load_s"] = load.wall / runs;
  state.counters["run_s"] = run.wall / runs;
  state.counters["cpu_s"] = total.cpu / runs;
  state.counters["peak_heap_MB"] = static_cast<double>(peak_heap) / kMegabyte;
  state.counters["package_MB"] = static_cast<double>(fixture->package_bytes) / kMegabyte;
  ReportTree(state, *fixture);
}
BENCHMARK(BM_Install)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrom::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The home comes first: the tool environment's system service reads its folders from the variables.
  const kestrom::bench::BenchHome home;
  kestrom::bench::g_work_folder = home.Temporary() / "install_bench";
  {
    const kestrom::tools::XToolEnvironment environment;
    kestrom::bench::g_lg_id = environment.LgID();
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
