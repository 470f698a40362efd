// Install throughput: a tree of 5,000 files (~200 MB) built into an install package and installed by RunInstall,
// from the package file and as the whole run of the setup program (HTTPS download, load, install), beside
// `tar -xzf` of a .tar.gz of the same tree; with the peak heap and peak resident memory of each install.
//
// The tree, the package and the archive are made once, untimed, inside a private home (bench_home.h) that is
// removed at the end: the tree is written file by file, and `kestrom-pack build` (a child process) makes the
// package from it, so that this process never holds the product's bytes before it measures its own memory.
// Every iteration installs into an empty folder: the folder of the previous iteration is removed and the
// system's dirty pages are written out (`sync`) before the timed part starts. BM_InstallWithoutJournal is
// BM_Install with the run's journal made impossible (its cost is the difference); BM_Reinstall and
// BM_ReinstallWithoutJournal install over the previous iteration's install, replacing every file. Times are wall times:
// both sides write files and tar runs as child processes, which this process's CPU time leaves out.
//
// BM_WholeRun fetches the package from a kestrom-server started once on loopback (bench_server.h) with
// TNxHTTP::GetFile, into an unnamed temporary file, as the setup program does, and loads it from that stream.
// Peak resident memory is the kernel's: its peak (VmHWM) is reset just before the timed part (by writing 5 to
// /proc/self/clear_refs) and read after RunInstall; it is an absolute figure, what the process held before
// included. Memory figures are in MB of 10^6 bytes, like the throughputs.
//
// KESTROM_BENCH_BIG=1 (not run by CI, not the default): a product of 20,000 files and 2 GB (the same size
// distribution, scaled; the largest file 16 MiB) in place of the 200 MB tree, and only BM_WholeRun, one
// iteration, with its verification; no archive is made, so there is no tar figure. It needs about 8 GB free in
// the temporary folder and a few minutes; kestrom-pack holds the product in its own memory while it builds.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench_heap.h"
#include "bench_home.h"
#include "bench_server.h"
#include "bench_support.h"
#include "bench_timing.h"
#include "core/date_time.h"
#include "core/error.h"
#include "core/message_dialog.h"
#include "core/stream.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/install_state.h"
#include "install/run/install_run.h"
#include "net/http.h"
#include "platform/process.h"
#include "support/tool_environment.h"

namespace kestrom::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServerProgram = KESTROM_SERVER_PROGRAM;
constexpr const char* kPackProgram = KESTROM_PACK_PROGRAM;

// How many files the tree has, how many bytes they add up to, and the largest one.
struct TreeShape {
  int file_count;
  std::int64_t total_bytes;
  std::int64_t largest_file;
};
constexpr std::int64_t kMebibyte = 1024 * 1024;
constexpr TreeShape kStandardTree{5000, 200'000'000, 4 * kMebibyte};
// KESTROM_BENCH_BIG=1: ten times the bytes in four times the files; the largest file grows to 16 MiB so that
// the memory goal's share for it is plain to see.
constexpr TreeShape kBigTree{20000, 2'000'000'000, 16 * kMebibyte};
constexpr std::int64_t kSmallestFile = 1024;
// File sizes are log-normal around this median, with this deviation of their natural logarithm, before they
// are clamped and scaled to the tree's total: in the standard tree most files are a few KB and about one in a
// hundred passes 500 KB; the big tree scales them up about 2.5 times.
constexpr double kMedianFileBytes = 8 * 1024;
constexpr double kSizeSpread = 1.8;
// The resident memory a whole run may take besides its largest file's bytes.
constexpr std::int64_t kMemoryGoalBase = 64 * kMebibyte;
const char* const kTopFolders[] = {"bin", "lib", "share", "doc", "data", "plugins"};
const char* const kSubFolders[] = {"core", "extra", "locale", "media", "tools"};
const char* const kExtensions[] = {".txt", ".dat", ".bin"};  // by DataKind
// The package's path below the served folder, and so on the server.
constexpr const char* kPackageName = "tree.xq";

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
  std::int64_t largest_file = 0;
};

// shape.file_count sizes adding up to shape.total_bytes within 0.1%: the first the largest size, the second the
// smallest, the others drawn log-normal, clamped to the bounds and scaled together until they fit the total.
std::vector<std::int64_t> PlanSizes(const TreeShape& shape, Random& random) {
  const auto count = static_cast<std::size_t>(shape.file_count);
  std::vector<double> drawn(count);
  for (double& size : drawn) size = kMedianFileBytes * std::exp(kSizeSpread * random.Normal());
  std::vector<std::int64_t> sizes(count);
  sizes[0] = shape.largest_file;
  sizes[1] = kSmallestFile;
  const std::int64_t fixed = shape.largest_file + kSmallestFile;
  double scale = 1.0;
  for (int round = 0; round < 50; ++round) {
    std::int64_t total = fixed;
    for (std::size_t i = 2; i < count; ++i) {
      sizes[i] = std::clamp<std::int64_t>(std::llround(drawn[i] * scale), kSmallestFile, shape.largest_file);
      total += sizes[i];
    }
    if (std::llabs(total - shape.total_bytes) <= shape.total_bytes / 1000) break;
    scale *= static_cast<double>(shape.total_bytes - fixed) / static_cast<double>(total - fixed);
  }
  return sizes;
}

TreePlan MakeTreePlan(const TreeShape& shape) {
  TreePlan tree;
  for (const char* top : kTopFolders) {
    tree.folders.emplace_back(top);
    for (const char* sub : kSubFolders) tree.folders.push_back(std::string(top) + "/" + sub);
  }
  Random random(0x496E7374616C6CULL);
  const std::vector<std::int64_t> sizes = PlanSizes(shape, random);
  for (int i = 0; i < shape.file_count; ++i) {
    FilePlan file;
    file.size = sizes[static_cast<std::size_t>(i)];
    file.kind = PickKind(random);
    file.seed = random.Next();
    const std::string& folder = tree.folders[random.Below(static_cast<std::uint32_t>(tree.folders.size()))];
    file.relative = folder + "/file-" + std::to_string(i) + kExtensions[static_cast<int>(file.kind)];
    tree.total_bytes += file.size;
    tree.largest_file = std::max(tree.largest_file, file.size);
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

// Resident memory of this process in bytes, from /proc/self/status: now (VmRSS) and the most since the start or
// the last ResetResidentPeak (VmHWM); -1 when the kernel did not say.
struct ResidentMemory {
  long long now = -1;
  long long peak = -1;
};

ResidentMemory ReadResidentMemory() {
  ResidentMemory memory;
  std::ifstream status("/proc/self/status");
  std::string line;
  // Lines such as "VmHWM:\t  123456 kB".
  const auto kilobytes_after = [&line](const char* key, long long& bytes) {
    const std::size_t key_size = std::strlen(key);
    if (line.compare(0, key_size, key) != 0) return;
    const char* first = line.data() + key_size;
    const char* last = line.data() + line.size();
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    long long value = 0;
    if (std::from_chars(first, last, value).ec == std::errc() && value >= 0 && value < (1LL << 50)) {
      bytes = value * 1024;
    }
  };
  while (std::getline(status, line)) {
    kilobytes_after("VmRSS:", memory.now);
    kilobytes_after("VmHWM:", memory.peak);
  }
  return memory;
}

// Makes the kernel measure this process's peak resident memory anew from what is resident now. False when it
// refused.
bool ResetResidentPeak() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
  return static_cast<bool>(clear_refs.flush());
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
// into, and what was learnt making them. No archive for the big tree.
struct Fixture {
  TreePlan tree;
  fs::path tree_folder;
  fs::path served_folder;  // the package's folder, which the server serves
  fs::path package_path;
  fs::path archive_path;
  fs::path target_folder;
  std::int64_t package_bytes = 0;
  std::int64_t archive_bytes = 0;
  std::string error;  // not empty: making the fixture failed
};

fs::path g_work_folder;             // set by main, inside the private home
TreeShape g_shape = kStandardTree;  // set by main
bool g_with_archive = true;         // set by main: false for the big tree
// Set by the reinstall benchmarks: each install goes over the previous one (every file replaced), not into an
// empty folder.
bool g_over_previous = false;
std::uint32_t g_lg_id = 9;              // the language the tool environment made current
std::unique_ptr<BenchServer> g_server;  // started by the first BM_WholeRun; main stops it
std::string g_package_url;              // the package on g_server

// Writes the tree's folders and files, filling in each file's CRC. One file's bytes are held at a time.
bool WriteTree(Fixture& fixture) {
  for (const std::string& folder : fixture.tree.folders) fs::create_directories(fixture.tree_folder / folder);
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
  }
  return true;
}

// The package script for kestrom-pack build (docs/package-script.md): an install item for every folder, then
// one for every file, with its bytes from the tree (relative to the script's folder) and a fixed time stamp,
// each stopping the run when it fails. The tree's names need no escaping in JSON: they are made of letters,
// digits, '/', '-' and '.'.
bool WritePackageScript(const Fixture& fixture, const fs::path& script_path, std::string* error) {
  // The shortest text that reads back as the same double.
  char digits[64];
  const TDateTime time = EncodeDate(2024, 3, 14) + EncodeTime(9, 26, 53, 0);
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, time);
  if (written.ec != std::errc()) {
    *error = "cannot write the time stamp";
    return false;
  }
  const std::string stamp(digits, written.ptr);
  const std::string tree = fs::relative(fixture.tree_folder, script_path.parent_path()).string();
  std::ofstream script(script_path);
  script << "{\n  \"Title\": \"Install benchmark\",\n  \"Items\": [";
  const char* separator = "\n";
  for (const std::string& folder : fixture.tree.folders) {
    script << separator << R"(    {"class": "TXUIFolderItem", "FolderName": "<install>)" << folder
           << R"(/", "ErrorOptions": "eoAbort"})";
    separator = ",\n";
  }
  for (const FilePlan& file : fixture.tree.files) {
    script << separator << R"(    {"class": "TXUIFileItem", "FileName": "<install>)" << file.relative
           << R"(", "ErrorOptions": "eoAbort", "Data": {"TimeStamp": )" << stamp << R"(}, "Source": ")" << tree << "/"
           << file.relative << "\"}";
  }
  script << "\n  ]\n}\n";
  if (!script.flush()) {
    *error = "cannot write " + script_path.string();
    return false;
  }
  return true;
}

Fixture MakeFixture() {
  Fixture fixture;
  fixture.tree = MakeTreePlan(g_shape);
  fixture.tree_folder = g_work_folder / "tree";
  fixture.served_folder = g_work_folder / "served";
  fixture.package_path = fixture.served_folder / kPackageName;
  fixture.archive_path = g_work_folder / "tree.tar.gz";
  fixture.target_folder = g_work_folder / "target";
  const fs::path script_path = g_work_folder / "tree.json";
  fs::create_directories(fixture.served_folder);
  if (!WriteTree(fixture) || !WritePackageScript(fixture, script_path, &fixture.error) ||
      !RunProgram(kPackProgram, "build " + Quoted(script_path) + " -o " + Quoted(fixture.package_path),
                  &fixture.error)) {
    return fixture;
  }
  if (g_with_archive &&
      !RunProgram("tar", "-czf " + Quoted(fixture.archive_path) + " -C " + Quoted(fixture.tree_folder) + " .",
                  &fixture.error)) {
    return fixture;
  }
  std::error_code error;
  fixture.package_bytes = static_cast<std::int64_t>(fs::file_size(fixture.package_path, error));
  if (g_with_archive && !error) {
    fixture.archive_bytes = static_cast<std::int64_t>(fs::file_size(fixture.archive_path, error));
  }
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
  if (g_over_previous && fs::is_directory(fixture.target_folder, failure)) return RunProgram("sync", "", error);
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

// The tree's file count and uncompressed size, and the package's size, beside every benchmark's figures.
void ReportTree(benchmark::State& state, const Fixture& fixture) {
  state.counters["files"] = static_cast<double>(fixture.tree.files.size());
  state.counters["tree_MB"] = static_cast<double>(fixture.tree.total_bytes) / kMegabyte;
  state.counters["package_MB"] = static_cast<double>(fixture.package_bytes) / kMegabyte;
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
  const double tar_files_per_s = static_cast<double>(fixture->tree.files.size()) * runs / total.wall;
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(fixture->tree.total_bytes) * runs));
  state.counters["files_per_s"] = tar_files_per_s;
  state.counters["MB_per_s"] = MegabytesPerSecond(static_cast<double>(fixture->tree.total_bytes) * runs, total.wall);
  state.counters["archive_MB"] = static_cast<double>(fixture->archive_bytes) / kMegabyte;
  ReportTree(state, *fixture);
}

// Where an install takes its package from: the package file (LoadPackageFile), or a download from the server
// into an unnamed temporary file (TNxHTTP::GetFile, then LoadPackage), as the setup program does.
enum class PackageSource { kFile, kDownload };

// One install: the wall and CPU time of the download (kDownload only), of loading the package and of
// RunInstall; the most heap bytes held at once while they ran, over what was held before; resident bytes just
// before and the kernel's peak during them (absolute).
struct InstallPass {
  Spent download;
  Spent load;
  Spent run;
  long long peak_heap = 0;
  long long package_heap = 0;    // held by the loaded package (its items) before the run
  long long load_peak_heap = 0;  // the most heap held at once until then (download and load)
  long long rss_before = 0;
  long long peak_rss = 0;
};

// Installs the package into an empty folder as the setup program does (a progress callback that takes each
// item's text and percentage; no uninstall log), taking it from `source`. False with `error` set when the
// package could not be had or the run failed or showed a message.
bool InstallPackage(const Fixture& fixture, PackageSource source, InstallPass& pass, std::string* error) {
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
  const auto fail = [&](const std::string& text) {
    *error = text;
    SetMessageDialogs(nullptr);
    return false;
  };

  pass.rss_before = ReadResidentMemory().now;
  if (!ResetResidentPeak()) return fail("cannot reset the peak resident memory (/proc/self/clear_refs)");
  const long long held_before = ResetHeapPeak();
  XOwned<TXInstall> package(XCreate<TXInstall>());
  bool loaded = false;
  if (source == PackageSource::kFile) {
    const Stopwatch load_watch;
    loaded = LoadPackageFile(fixture.package_path.string(), *package);
    load_watch.AddTo(pass.load);
    if (!loaded) return fail(ErrorText("cannot load " + fixture.package_path.string()));
  } else {
    const Stopwatch download_watch;
    std::unique_ptr<XStream> downloaded = TNxHTTP::GetFile(g_package_url, nullptr);
    download_watch.AddTo(pass.download);
    if (downloaded == nullptr) return fail("GetFile of " + g_package_url + " failed");
    const Stopwatch load_watch;
    loaded = LoadPackage(std::move(downloaded), *package);
    load_watch.AddTo(pass.load);
    if (!loaded) return fail(ErrorText("cannot load the package downloaded from " + g_package_url));
  }
  pass.package_heap = HeapBytesHeld() - held_before;
  pass.load_peak_heap = HeapPeakBytes() - held_before;
  const Stopwatch run_watch;
  const bool installed = RunInstall(*package, progress);
  run_watch.AddTo(pass.run);
  pass.peak_heap = HeapPeakBytes() - held_before;
  pass.peak_rss = ReadResidentMemory().peak;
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
  if (pass.rss_before < 0 || pass.peak_rss < 0) {
    *error = "/proc/self/status does not show VmRSS and VmHWM";
    return false;
  }
  return true;
}

// The figures of a benchmark's installs, added up over its iterations (the memory ones: the most of any).
struct InstallTotals {
  Spent whole;
  Spent download;
  Spent load;
  Spent run;
  long long peak_heap = 0;
  long long package_heap = 0;
  long long load_peak_heap = 0;
  long long rss_before = 0;
  long long peak_rss = 0;

  void Add(const InstallPass& pass) {
    package_heap = std::max(package_heap, pass.package_heap);
    load_peak_heap = std::max(load_peak_heap, pass.load_peak_heap);
    download.wall += pass.download.wall;
    load.wall += pass.load.wall;
    run.wall += pass.run.wall;
    peak_heap = std::max(peak_heap, pass.peak_heap);
    rss_before = std::max(rss_before, pass.rss_before);
    peak_rss = std::max(peak_rss, pass.peak_rss);
  }
};

// Runs an install from `source` for every iteration, verifying the installed tree after the first, and
// reports what both benchmarks report: files per second and MB/s of the tree's uncompressed bytes; vs_tar the
// median, over the iterations, of tar's time over the install's, tar extracting the archive right before each
// install (above 1: the install is faster), and vs_tar_lowest the lowest (not for the big tree, which has no
// archive);
// load_s and run_s the mean seconds of the load and of RunInstall; cpu_s this process's CPU seconds per
// install; peak_heap_MB the most heap held at once during an install, load_peak_heap_MB the most until the run
// started, package_heap_MB what the loaded package holds before its run (its items); peak_rss_MB the most
// resident memory.
// False after skipping the benchmark with the reason.
bool MeasureInstalls(benchmark::State& state, const Fixture& fixture, PackageSource source, InstallTotals& totals) {
  std::string error;
  bool verified = false;
  // With an archive, tar extracts it right before each install: the pair sees the same machine, and the ratio
  // of each pair counts (their median is vs_tar).
  std::vector<double> ratios;
  for (auto _ : state) {
    Spent tar;
    if (g_with_archive && !ExtractWithTar(fixture, tar, &error)) {
      state.SkipWithError(error.c_str());
      return false;
    }
    InstallPass pass;
    if (!InstallPackage(fixture, source, pass, &error) || (!verified && !VerifyInstalled(fixture, &error))) {
      state.SkipWithError(error.c_str());
      return false;
    }
    verified = true;
    Spent spent;
    spent.wall = pass.download.wall + pass.load.wall + pass.run.wall;
    spent.cpu = pass.download.cpu + pass.load.cpu + pass.run.cpu;
    EndIteration(state, spent, totals.whole);
    totals.Add(pass);
    if (g_with_archive) ratios.push_back(tar.wall / spent.wall);
  }
  const double runs = static_cast<double>(state.iterations());
  const double tree_bytes = static_cast<double>(fixture.tree.total_bytes);
  const double files_per_s = static_cast<double>(fixture.tree.files.size()) * runs / totals.whole.wall;
  state.SetBytesProcessed(static_cast<std::int64_t>(tree_bytes * runs));
  state.counters["files_per_s"] = files_per_s;
  state.counters["MB_per_s"] = MegabytesPerSecond(tree_bytes * runs, totals.whole.wall);
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    state.counters["vs_tar"] = ratios[ratios.size() / 2];
    state.counters["vs_tar_lowest"] = ratios.front();
  }
  state.counters["load_s"] = totals.load.wall / runs;
  state.counters["run_s"] = totals.run.wall / runs;
  state.counters["cpu_s"] = totals.whole.cpu / runs;
  state.counters["peak_heap_MB"] = static_cast<double>(totals.peak_heap) / kMegabyte;
  state.counters["package_heap_MB"] = static_cast<double>(totals.package_heap) / kMegabyte;
  state.counters["load_peak_heap_MB"] = static_cast<double>(totals.load_peak_heap) / kMegabyte;
  state.counters["peak_rss_MB"] = static_cast<double>(totals.peak_rss) / kMegabyte;
  ReportTree(state, fixture);
  return true;
}

// Loads the package file (LoadPackageFile: the items read their bytes from it when they run) and runs
// RunInstall into an empty folder; the figures of MeasureInstalls.
void BM_Install(benchmark::State& state) {
  const Fixture* fixture = ReadyFixture(state);
  if (fixture == nullptr) return;
  InstallTotals totals;
  MeasureInstalls(state, *fixture, PackageSource::kFile, totals);
}

// Makes the run's state folder unusable while it lives (XDG_STATE_HOME under a regular file), so that the install
// runs without its journal: the figures of the journal's cost.
class WithoutJournal {
 public:
  WithoutJournal() : previous_(std::getenv("XDG_STATE_HOME")) {
    const fs::path blocker = g_work_folder / "no-state";
    std::ofstream(blocker) << "a file, where the state folder would be made";
    ::setenv("XDG_STATE_HOME", (blocker / "state").c_str(), 1);
  }
  ~WithoutJournal() { ::setenv("XDG_STATE_HOME", previous_.c_str(), 1); }
  WithoutJournal(const WithoutJournal&) = delete;
  WithoutJournal& operator=(const WithoutJournal&) = delete;

 private:
  std::string previous_;
};

void BM_InstallWithoutJournal(benchmark::State& state) {
  const Fixture* fixture = ReadyFixture(state);
  if (fixture == nullptr) return;
  const WithoutJournal without;
  InstallTotals totals;
  MeasureInstalls(state, *fixture, PackageSource::kFile, totals);
}

// As BM_Install, over the install before it: every file is replaced (kept aside until the run succeeds, its
// record in the journal flushed before it is replaced). The first install, into an empty folder, is not timed.
void MeasureReinstalls(benchmark::State& state) {
  const Fixture* fixture = ReadyFixture(state);
  if (fixture == nullptr) return;
  InstallPass first;
  std::string error;
  if (!InstallPackage(*fixture, PackageSource::kFile, first, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  g_over_previous = true;
  InstallTotals totals;
  MeasureInstalls(state, *fixture, PackageSource::kFile, totals);
  g_over_previous = false;
}

void BM_Reinstall(benchmark::State& state) { MeasureReinstalls(state); }

void BM_ReinstallWithoutJournal(benchmark::State& state) {
  const WithoutJournal without;
  MeasureReinstalls(state);
}

// The server that serves the package (started at the first call), and the package's URL; null after skipping
// the benchmark with the reason it could not be started.
const BenchServer* ReadyServer(benchmark::State& state, const Fixture& fixture) {
  if (!g_server) {
    g_server = std::make_unique<BenchServer>(kServerProgram, g_work_folder / "server", fixture.served_folder);
    if (g_server->Error().empty()) {
      g_server->TrustFromThisProcess();
      g_package_url = g_server->BaseUrl() + "/" + kPackageName;
    }
  }
  if (!g_server->Error().empty()) {
    state.SkipWithError(g_server->Error().c_str());
    return nullptr;
  }
  return g_server.get();
}

// The whole run of the setup program: the package fetched from kestrom-server over loopback HTTPS into an
// unnamed temporary file (TNxHTTP::GetFile), loaded from that stream (LoadPackage) and installed by RunInstall
// into an empty folder. The figures of MeasureInstalls, with download_s the mean seconds of the download;
// rss_before_MB the resident memory just before the download; largest_file_MB the tree's largest file and
// goal_MB the resident memory a run may take: 64 MiB and the largest file.
void BM_WholeRun(benchmark::State& state) {
  const Fixture* fixture = ReadyFixture(state);
  if (fixture == nullptr || ReadyServer(state, *fixture) == nullptr) return;
  InstallTotals totals;
  if (!MeasureInstalls(state, *fixture, PackageSource::kDownload, totals)) return;
  const double runs = static_cast<double>(state.iterations());
  state.counters["download_s"] = totals.download.wall / runs;
  state.counters["rss_before_MB"] = static_cast<double>(totals.rss_before) / kMegabyte;
  state.counters["largest_file_MB"] = static_cast<double>(fixture->tree.largest_file) / kMegabyte;
  state.counters["goal_MB"] = static_cast<double>(kMemoryGoalBase + fixture->tree.largest_file) / kMegabyte;
}

// The standard run: tar alone (its own figures), then the installs, each iteration right after a tar
// extraction. The big tree: the whole run once.
void RegisterBenchmarks(bool big) {
  const auto add = [](const char* name, void (*function)(benchmark::State&), int iterations) {
    benchmark::RegisterBenchmark(name, function)
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  if (big) {
    add("BM_WholeRun", BM_WholeRun, 1);
    return;
  }
  add("BM_TarExtract", BM_TarExtract, 3);
  add("BM_Install", BM_Install, 5);
  add("BM_InstallWithoutJournal", BM_InstallWithoutJournal, 5);
  add("BM_Reinstall", BM_Reinstall, 3);
  add("BM_ReinstallWithoutJournal", BM_ReinstallWithoutJournal, 3);
  add("BM_WholeRun", BM_WholeRun, 3);
}

}  // namespace
}  // namespace kestrom::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* big_option = std::getenv("KESTROM_BENCH_BIG");
  const bool big = big_option != nullptr && std::string(big_option) == "1";
  // The home comes first: the tool environment's system service reads its folders from the variables.
  const kestrom::bench::BenchHome home;
  kestrom::bench::g_work_folder = home.Temporary() / "install_bench";
  kestrom::bench::g_shape = big ? kestrom::bench::kBigTree : kestrom::bench::kStandardTree;
  kestrom::bench::g_with_archive = !big;
  kestrom::bench::RegisterBenchmarks(big);
  {
    const kestrom::tools::XToolEnvironment environment;
    kestrom::bench::g_lg_id = environment.LgID();
    benchmark::RunSpecifiedBenchmarks();
  }
  kestrom::bench::g_server.reset();  // stops the server before the home is removed
  benchmark::Shutdown();
  return 0;
}
