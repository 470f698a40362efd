// HTTPS GET throughput: a 200 MB package fetched over loopback from kestrom-server into memory by
// TNxHTTP::GetStream and into an unnamed temporary file by TNxHTTP::GetFile (as packages are fetched), beside
// `curl -s -o /dev/null` of the same URL; with the peak heap of our GETs.
//
// Everything lives in a private home (bench_home.h) that is removed at the end: a throwaway self-signed
// certificate for 127.0.0.1 made with the openssl command, the package (deterministic incompressible bytes),
// the server's configuration and its request log. One server runs for the whole program, started with
// --port 0; our client trusts the certificate through KESTROM_CA_BUNDLE, curl through --cacert. Before the
// first round, one GET by each side (untimed) checks the bytes and warms the page cache.
//
// The sides take turns in rounds (curl, then ours), so that a change in the machine's load reaches both; each
// of our rounds is set against the curl round just before it. Times are wall times: curl runs as a child
// process, and the server's work is part of either side's transfer. Ours keeps the body in memory where curl
// throws it away: faulting in 200 MB of fresh pages is part of our time and CPU, not of curl's.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_heap.h"
#include "bench_home.h"
#include "bench_server.h"
#include "bench_support.h"
#include "bench_timing.h"
#include "core/stream.h"
#include "net/http.h"

namespace kestrom::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServerProgram = KESTROM_SERVER_PROGRAM;
constexpr std::int64_t kBodyBytes = 200'000'000;
// The package is generated, written and checked in pieces of this size, each from its own seed.
constexpr std::int64_t kPieceBytes = 4 * 1024 * 1024;
constexpr std::uint64_t kFirstSeed = 0x48747470426E6368ULL;
constexpr int kRounds = 4;
constexpr int kIterationsPerRound = 3;
constexpr const char* kPackagePath = "/packages/base.pkg";

// CPU seconds (user and system) of the child processes that ended and were waited for so far.
double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The piece of the package that starts at `offset`: kPieceBytes (fewer for the last), always the same.
void FillPiece(std::int64_t offset, std::vector<std::uint8_t>& bytes) {
  const std::int64_t size = std::min(kPieceBytes, kBodyBytes - offset);
  FillBytes(DataKind::kRandom, kFirstSeed + static_cast<std::uint64_t>(offset / kPieceBytes), size, bytes);
}

bool WritePackage(const fs::path& path, std::string* error) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint8_t> bytes;
  for (std::int64_t offset = 0; offset < kBodyBytes; offset += kPieceBytes) {
    FillPiece(offset, bytes);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  if (!out.flush()) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

// Whether `body` holds exactly the package's bytes.
bool IsPackage(const std::vector<std::uint8_t>& body) {
  if (static_cast<std::int64_t>(body.size()) != kBodyBytes) return false;
  std::vector<std::uint8_t> bytes;
  for (std::int64_t offset = 0; offset < kBodyBytes; offset += kPieceBytes) {
    FillPiece(offset, bytes);
    if (std::memcmp(body.data() + offset, bytes.data(), bytes.size()) != 0) return false;
  }
  return true;
}

// The package and the running server. Made once, before the first round; the destructor stops the server.
class Fixture {
 public:
  explicit Fixture(const fs::path& folder) { error_ = Make(folder); }

  // Not empty: the fixture could not be made, and why.
  const std::string& Error() const { return error_; }
  const std::string& Url() const { return url_; }
  const fs::path& Certificate() const { return server_->Certificate(); }

 private:
  std::string Make(const fs::path& folder);

  std::unique_ptr<BenchServer> server_;
  std::string url_;
  std::string error_;
};

std::string Fixture::Make(const fs::path& folder) {
  const fs::path root = folder / "root";
  std::string error;
  if (!WritePackage(root / fs::path(kPackagePath).relative_path(), &error)) return error;
  server_ = std::make_unique<BenchServer>(kServerProgram, folder, root);
  if (!server_->Error().empty()) return server_->Error();
  url_ = server_->BaseUrl() + kPackagePath;

  // Both clients talk to the server directly, and trust its certificate.
  server_->TrustFromThisProcess();
  const std::unique_ptr<XMemoryStream> body = TNxHTTP::GetStream(url_, nullptr);
  if (body == nullptr || !IsPackage(body->Bytes())) return "GetStream of " + url_ + " did not answer the package";
  if (RunQuietly({"curl", "-s", "-o", "/dev/null", "--cacert", Certificate().string(), url_}) != 0) {
    return "curl could not fetch " + url_;
  }
  return {};
}

std::unique_ptr<Fixture> g_fixture;
fs::path g_work_folder;                   // set by main, inside the private home
double g_curl_bytes_per_s[kRounds] = {};  // by round, once measured

// The fixture, made at the first call; null after skipping the benchmark with the reason it could not be made.
const Fixture* ReadyFixture(benchmark::State& state) {
  if (!g_fixture) g_fixture = std::make_unique<Fixture>(g_work_folder);
  if (!g_fixture->Error().empty()) {
    state.SkipWithError(g_fixture->Error().c_str());
    return nullptr;
  }
  return g_fixture.get();
}

void ReportBytes(benchmark::State& state, const Spent& total) {
  const double bytes = static_cast<double>(kBodyBytes) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB_per_s"] = MegabytesPerSecond(bytes, total.wall);
  state.counters["body_MB"] = static_cast<double>(kBodyBytes) / kMegabyte;
}

// Baseline: `curl -s -o /dev/null --cacert CERT URL`, process start to exit. cpu_s is curl's CPU seconds per GET.
void BM_CurlGet(benchmark::State& state, int round) {
  const Fixture* fixture = ReadyFixture(state);
  if (fixture == nullptr) return;
  const std::vector<std::string> command{
      "curl", "-s", "-o", "/dev/null", "--cacert", fixture->Certificate().string(), fixture->Url()};
  Spent total;
  double curl_cpu = 0;
  for (auto _ : state) {
    Spent spent;
    const double cpu_before = ChildrenCpuSeconds();
    const Stopwatch watch;
    const int status = RunQuietly(command);
    watch.AddTo(spent);
    curl_cpu += ChildrenCpuSeconds() - cpu_before;
    if (status != 0) {
      state.SkipWithError(("curl ended with status " + std::to_string(status)).c_str());
      return;
    }
    EndIteration(state, spent, total);
  }
  ReportBytes(state, total);
  state.counters["cpu_s"] = curl_cpu / static_cast<double>(state.iterations());
  g_curl_bytes_per_s[round] = static_cast<double>(kBodyBytes) * static_cast<double>(state.iterations()) / total.wall;
}

// One of our GETs of the package: the size of what it answered, or -1 when it answered nothing.
using OurFetch = std::int64_t (*)(const std::string& url);

// Runs `fetch` for every iteration. vs_curl is our throughput over that of the curl round before (above 1: ours
// is faster); peak_heap_per_body the most heap held at once during a GET (the body included, when it is held in
// memory) over the body's size; cpu_s this process's CPU seconds per GET. libcurl's and OpenSSL's own buffers
// come from malloc and are not counted.
void MeasureOurGet(benchmark::State& state, int round, OurFetch fetch, const char* name) {
  const Fixture* fixture = ReadyFixture(state);
  if (fixture == nullptr) return;
  Spent total;
  long long peak_heap = 0;
  for (auto _ : state) {
    Spent spent;
    const long long held_before = ResetHeapPeak();
    const Stopwatch watch;
    const std::int64_t size = fetch(fixture->Url());
    watch.AddTo(spent);
    peak_heap = std::max(peak_heap, HeapPeakBytes() - held_before);
    if (size != kBodyBytes) {
      state.SkipWithError((std::string(name) + " did not answer the whole package").c_str());
      return;
    }
    EndIteration(state, spent, total);
  }
  ReportBytes(state, total);
  const double runs = static_cast<double>(state.iterations());
  const double bytes_per_s = static_cast<double>(kBodyBytes) * runs / total.wall;
  if (g_curl_bytes_per_s[round] > 0) state.counters["vs_curl"] = bytes_per_s / g_curl_bytes_per_s[round];
  state.counters["peak_heap_per_body"] = static_cast<double>(peak_heap) / static_cast<double>(kBodyBytes);
  state.counters["cpu_s"] = total.cpu / runs;
}

// Ours: TNxHTTP::GetStream into memory.
void BM_OurGet(benchmark::State& state, int round) {
  MeasureOurGet(
      state, round,
      [](const std::string& url) -> std::int64_t {
        const std::unique_ptr<XMemoryStream> body = TNxHTTP::GetStream(url, nullptr);
        return body != nullptr ? static_cast<std::int64_t>(body->Bytes().size()) : -1;
      },
      "GetStream");
}

// Ours, as packages are fetched: TNxHTTP::GetFile into an unnamed temporary file; peak_heap_per_body shows
// that the body is not held in memory.
void BM_OurGetFile(benchmark::State& state, int round) {
  MeasureOurGet(
      state, round,
      [](const std::string& url) -> std::int64_t {
        const std::unique_ptr<XStream> body = TNxHTTP::GetFile(url, nullptr);
        return body != nullptr ? body->Size() : -1;
      },
      "GetFile");
}

void RegisterRounds() {
  for (int round = 0; round < kRounds; ++round) {
    const std::string suffix = "/round:" + std::to_string(round + 1);
    benchmark::RegisterBenchmark(("BM_CurlGet" + suffix).c_str(), BM_CurlGet, round)
        ->Iterations(kIterationsPerRound)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_OurGet" + suffix).c_str(), BM_OurGet, round)
        ->Iterations(kIterationsPerRound)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_OurGetFile" + suffix).c_str(), BM_OurGetFile, round)
        ->Iterations(kIterationsPerRound)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace kestrom::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // HOME points into the private home too, so curl reads no ~/.curlrc.
  const kestrom::bench::BenchHome home;
  kestrom::bench::g_work_folder = home.Temporary() / "http_bench";
  kestrom::bench::RegisterRounds();
  benchmark::RunSpecifiedBenchmarks();
  kestrom::bench::g_fixture.reset();  // stops the server before the home is removed
  benchmark::Shutdown();
  return 0;
}
