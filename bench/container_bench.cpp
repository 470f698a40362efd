// Throughput and memory of the record-stream container: ~200 MB of mixed compressed items written to a file and
// read back with verification through TXQStream, beside baselines of zlib's own deflate, inflate and crc32; and
// the items deflated as kestrom-pack build does (every processor, ahead of the writer) against zlib on one core.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench_heap.h"
#include "bench_support.h"
#include "bench_timing.h"
#include "core/error.h"
#include "core/stream.h"
#include "persistence/deflate_ahead.h"
#include "persistence/qstream.h"

namespace kestrom {
namespace {

using bench::DataKind;
using bench::EndIteration;
using bench::HeapPeakBytes;
using bench::kMegabyte;
using bench::MegabytesPerSecond;
using bench::Random;
using bench::ResetHeapPeak;
using bench::Spent;
using bench::Stopwatch;

constexpr std::int64_t kTargetBytes = 200'000'000;
constexpr std::int64_t kSmallestItem = 64 * 1024;
constexpr std::int64_t kLargestItem = 8 * 1024 * 1024;
constexpr int kMaxItemsPerHeader = 16;
const char* const kGroupNames[] = {"Program", "Help", "Media", "Extras"};
constexpr int kGroupCount = static_cast<int>(std::size(kGroupNames));

// One item of the corpus; `crc` is zlib's crc32 of its bytes, known once the item was generated.
struct ItemPlan {
  std::int64_t size = 0;
  DataKind kind = DataKind::kText;
  std::uint64_t seed = 0;
  std::uint32_t crc = 0;
  bool crc_known = false;
};

// One header: its kind (unique, so that a reader finds the plan of a header it meets), its group and items.
struct HeaderPlan {
  std::uint32_t kind = 0;
  int group = 0;
  std::vector<int> items;
};

// The items and headers to write, the file they are written to and what was learnt writing it.
struct Corpus {
  std::vector<ItemPlan> items;
  std::vector<HeaderPlan> headers;
  std::int64_t total_bytes = 0;
  std::int64_t largest_item = 0;
  std::string path;
  bool written = false;
  std::int64_t file_size = 0;

  const HeaderPlan* FindHeader(std::uint32_t kind) const {
    return kind >= 1 && kind <= headers.size() ? &headers[kind - 1] : nullptr;
  }
};

// Sizes log-uniform from 64 KiB to 8 MiB (both bounds present), kinds 45% text, 30% records, 25% random,
// headers of 1 to 16 items spread over the groups in turn.
Corpus MakeCorpus() {
  Corpus corpus;
  Random random(0x4B657374726F6DULL);
  while (corpus.total_bytes < kTargetBytes) {
    ItemPlan item;
    if (corpus.items.size() == 0) {
      item.size = kLargestItem;
    } else if (corpus.items.size() == 1) {
      item.size = kSmallestItem;
    } else {
      const double exponent = random.Unit() * 7.0;  // 64 KiB x 2^0..2^7
      item.size = std::clamp<std::int64_t>(static_cast<std::int64_t>(kSmallestItem * std::exp2(exponent)),
                                           kSmallestItem, kLargestItem);
    }
    item.size = std::min(item.size, std::max(kSmallestItem, kTargetBytes - corpus.total_bytes));
    item.kind = bench::PickKind(random);
    item.seed = random.Next();
    corpus.total_bytes += item.size;
    corpus.largest_item = std::max(corpus.largest_item, item.size);
    corpus.items.push_back(item);
  }
  int next_item = 0;
  const int item_count = static_cast<int>(corpus.items.size());
  while (next_item < item_count) {
    HeaderPlan header;
    header.kind = static_cast<std::uint32_t>(corpus.headers.size() + 1);
    header.group = static_cast<int>(corpus.headers.size() % kGroupCount);
    const int count = std::min(1 + static_cast<int>(random.Below(kMaxItemsPerHeader)), item_count - next_item);
    for (int i = 0; i < count; ++i) header.items.push_back(next_item++);
    corpus.headers.push_back(std::move(header));
  }
  return corpus;
}

void Generate(const ItemPlan& item, std::vector<std::uint8_t>& bytes) {
  bench::FillBytes(item.kind, item.seed, item.size, bytes);
}

std::string TemporaryPath() {
  const char* folder = std::getenv("TMPDIR");
  std::filesystem::path path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  std::random_device device;
  path /= "kestrom_container_bench_" + std::to_string(device()) + ".xq";
  return path.string();
}

Corpus& TheCorpus() {
  static Corpus corpus = [] {
    Corpus made = MakeCorpus();
    made.path = TemporaryPath();
    return made;
  }();
  return corpus;
}

std::string ErrorText(const char* what) {
  const TXErrorData& error = ThreadErrorData();
  return std::string(what) + " (code " + std::to_string(error.Code) + (error.Text.empty() ? "" : ": ") + error.Text +
         ")";
}

std::uint32_t ZlibCrc(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Records the CRC-32 of a freshly generated item in its plan; false when an earlier generation differed.
bool NoteItemCrc(ItemPlan& item, std::uint32_t crc, std::string* error) {
  if (item.crc_known && item.crc != crc) {
    *error = "item generation is not deterministic";
    return false;
  }
  item.crc = crc;
  item.crc_known = true;
  return true;
}

// Writes the corpus as a container at its path; `spent` gets the time of the container's calls (item generation
// and the independent CRC of each item are left out). False with `error` set on failure.
bool WriteContainer(Corpus& corpus, Spent& spent, std::string* error) {
  XMemoryStream source;
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  {
    const Stopwatch watch;
    if (!pack->OpenFile(ofCreate | ofWritable, corpus.path)) {
      *error = ErrorText(("cannot create " + corpus.path).c_str());
      return false;
    }
    for (const char* group_name : kGroupNames) {
      std::string description;
      for (int line = 0; line < 20; ++line) description += std::string(group_name) + " group description\n";
      if (!pack->AddGroupText(group_name, description)) {
        *error = ErrorText("cannot add a group");
        return false;
      }
    }
    watch.AddTo(spent);
  }
  for (const HeaderPlan& header : corpus.headers) {
    const Stopwatch begin_watch;
    if (!pack->BeginHeaderByName(kGroupNames[header.group], header.kind,
                                 static_cast<std::uint16_t>(header.items.size()))) {
      *error = ErrorText("cannot begin a header");
      return false;
    }
    begin_watch.AddTo(spent);
    for (const int item_index : header.items) {
      ItemPlan& item = corpus.items[static_cast<std::size_t>(item_index)];
      Generate(item, source.Bytes());
      if (!NoteItemCrc(item, ZlibCrc(source.Bytes()), error)) return false;
      const Stopwatch item_watch;
      // Negative ids: stored as one zlib stream each, at the container's default level.
      if (!pack->WriteItemStream(-1 - item_index, source, 0, item.size, nullptr)) {
        *error = ErrorText("cannot write an item");
        return false;
      }
      item_watch.AddTo(spent);
    }
    const Stopwatch end_watch;
    if (!pack->EndHeaderChecked()) {
      *error = ErrorText("cannot end a header");
      return false;
    }
    end_watch.AddTo(spent);
  }
  const Stopwatch close_watch;
  corpus.file_size = pack->Stream()->Size();
  pack->Close();
  close_watch.AddTo(spent);
  corpus.written = true;
  return true;
}

// Baseline of the write: zlib's crc32 and a one-shot deflate (default level, window bits 15, memory level 8) of
// every item into one reused buffer in memory; `spent` gets the time in zlib (item generation left out). False
// with `error` set on failure.
bool DeflateAllWithZlib(Corpus& corpus, Spent& spent, std::string* error) {
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(corpus.largest_item)));
  for (ItemPlan& item : corpus.items) {
    Generate(item, input);
    const Stopwatch watch;
    const std::uint32_t crc = ZlibCrc(input);
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      *error = "deflateInit2 failed";
      return false;
    }
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int code = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    watch.AddTo(spent);
    if (code != Z_STREAM_END) {
      *error = "zlib could not deflate an item in one call";
      return false;
    }
    if (!NoteItemCrc(item, crc, error)) return false;
  }
  return true;
}

// The container at the corpus's path, written first (untimed) when no benchmark wrote it yet.
bool EnsureWritten(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  if (corpus.written) return true;
  Spent ignored;
  std::string error;
  if (!WriteContainer(corpus, ignored, &error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

// Checks an item read back against the plan of the header it belongs to.
bool MatchesPlan(const Corpus& corpus, const TXRHeaderObject& header, int index, std::int64_t size,
                 std::string* error) {
  const HeaderPlan* plan = corpus.FindHeader(header.Rec.Kind);
  if (plan == nullptr || plan->items.size() != header.Entries.size()) {
    *error = "header of kind " + std::to_string(header.Rec.Kind) + " is not in the plan";
    return false;
  }
  const int item_index = plan->items[static_cast<std::size_t>(index)];
  const ItemPlan& item = corpus.items[static_cast<std::size_t>(item_index)];
  const TXRResRec& entry = header.Entries[static_cast<std::size_t>(index)];
  if (entry.Id != -1 - item_index || entry.CRC != item.crc || size != item.size) {
    *error = std::string(bench::KindName(item.kind)) + " item " + std::to_string(item_index) + " of header " +
             std::to_string(header.Rec.Kind) + " differs from what was written";
    return false;
  }
  return true;
}

// Items counted in read-back passes; every pass must meet every item of the corpus once.
struct PassResult {
  std::int64_t items = 0;
  std::int64_t bytes = 0;
};

// Opens the container and reads and verifies every item through TXQStream into one reused memory stream.
bool ReadAllThroughContainer(const Corpus& corpus, PassResult& result, std::string* error) {
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  if (!pack->OpenFile(ofReadable, corpus.path)) {
    *error = ErrorText(("cannot open " + corpus.path).c_str());
    return false;
  }
  XMemoryStream item;
  for (TXRGroupObject* group : pack->Groups()) {
    for (TXRHeaderObject* header : group->Headers) {
      for (int i = 0; i < static_cast<int>(header->Entries.size()); ++i) {
        item.Clear();
        if (!pack->ReadItemStream(*header, i, nullptr, item)) {
          *error = ErrorText("cannot read an item");
          return false;
        }
        if (!MatchesPlan(corpus, *header, i, item.Size(), error)) return false;
        ++result.items;
        result.bytes += item.Size();
      }
    }
  }
  pack->Close();
  return true;
}

// An item's stored (compressed) bytes with what they must inflate to.
struct StoredItem {
  std::vector<std::uint8_t> bytes;
  std::int64_t size = 0;
  std::uint32_t crc = 0;
};

// Reads every item's stored bytes from the container file into memory.
bool LoadStoredItems(const Corpus& corpus, std::vector<StoredItem>& stored, std::string* error) {
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  if (!pack->OpenFile(ofReadable, corpus.path)) {
    *error = ErrorText(("cannot open " + corpus.path).c_str());
    return false;
  }
  for (TXRGroupObject* group : pack->Groups()) {
    for (TXRHeaderObject* header : group->Headers) {
      const HeaderPlan* plan = corpus.FindHeader(header->Rec.Kind);
      if (plan == nullptr || plan->items.size() != header->Entries.size()) {
        *error = "header of kind " + std::to_string(header->Rec.Kind) + " is not in the plan";
        return false;
      }
      for (int i = 0; i < static_cast<int>(header->Entries.size()); ++i) {
        const TXRResRec& entry = header->Entries[static_cast<std::size_t>(i)];
        const std::int64_t offset = TXQStream::ItemOffset(*header, i);
        if (offset < 0) {
          *error = "an item's offset is inconsistent";
          return false;
        }
        StoredItem item;
        item.bytes.resize(static_cast<std::size_t>(entry.Size));
        pack->Stream()->SetPosition(pack->Base() + offset);
        pack->Stream()->ReadBuffer(item.bytes.data(), entry.Size);
        const ItemPlan& planned = corpus.items[static_cast<std::size_t>(plan->items[static_cast<std::size_t>(i)])];
        item.size = planned.size;
        item.crc = planned.crc;
        stored.push_back(std::move(item));
      }
    }
  }
  pack->Close();
  return true;
}

// Inflates every stored item with zlib (window bits 15) into `out` and checks zlib's crc32 of the result.
bool InflateAllWithZlib(const std::vector<StoredItem>& stored, std::vector<std::uint8_t>& out, PassResult& result,
                        std::string* error) {
  for (const StoredItem& item : stored) {
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK) {
      *error = "inflateInit2 failed";
      return false;
    }
    z.next_in = const_cast<Bytef*>(item.bytes.data());  // zlib's interface is not const-correct
    z.avail_in = static_cast<uInt>(item.bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(item.size);
    const int code = inflate(&z, Z_FINISH);
    const bool complete = code == Z_STREAM_END && static_cast<std::int64_t>(z.total_out) == item.size;
    inflateEnd(&z);
    if (!complete || crc32(0L, out.data(), static_cast<uInt>(item.size)) != item.crc) {
      *error = "zlib could not inflate a stored item to its bytes";
      return false;
    }
    ++result.items;
    result.bytes += item.size;
  }
  return true;
}

// MB/s (of CPU time) of the baselines, once they were measured in this run. The rates and ratios are taken
// from CPU time: the work is single-threaded and reads a file the system holds in memory, so CPU time equals
// wall time on an idle machine and is disturbed less by other programs on a busy one.
double g_deflate_mb_per_s = 0;
double g_inflate_mb_per_s = 0;

// The baselines measured once outside any benchmark's timing, for a benchmark whose baseline did not run.
bool MeasureDeflateBaseline(std::string* error) {
  Corpus& corpus = TheCorpus();
  Spent spent;
  if (!DeflateAllWithZlib(corpus, spent, error)) return false;
  g_deflate_mb_per_s = MegabytesPerSecond(static_cast<double>(corpus.total_bytes), spent.cpu);
  return true;
}

bool MeasureInflateBaseline(std::string* error) {
  const Corpus& corpus = TheCorpus();
  std::vector<StoredItem> stored;
  if (!LoadStoredItems(corpus, stored, error)) return false;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(corpus.largest_item));
  PassResult result;
  Spent spent;
  const Stopwatch watch;
  if (!InflateAllWithZlib(stored, out, result, error)) return false;
  watch.AddTo(spent);
  g_inflate_mb_per_s = MegabytesPerSecond(static_cast<double>(result.bytes), spent.cpu);
  return true;
}

// Baseline: zlib's crc32 and deflate of the same items in memory. MB/s of uncompressed input.
void BM_ContainerWrite_Baseline(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  Spent total;
  std::string error;
  for (auto _ : state) {
    Spent spent;
    if (!DeflateAllWithZlib(corpus, spent, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    EndIteration(state, spent, total);
  }
  const double bytes = static_cast<double>(corpus.total_bytes) * static_cast<double>(state.iterations());
  g_deflate_mb_per_s = MegabytesPerSecond(bytes, total.cpu);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB_per_s"] = g_deflate_mb_per_s;
  state.counters["wall_MB_per_s"] = MegabytesPerSecond(bytes, total.wall);
}
BENCHMARK(BM_ContainerWrite_Baseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Writes the whole container: items generated untimed; the container's CRC-32, deflate (default level) and
// file writes timed. MB/s of uncompressed input and its ratio to the baseline.
void BM_ContainerWrite(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  Spent total;
  std::string error;
  for (auto _ : state) {
    Spent spent;
    if (!WriteContainer(corpus, spent, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    EndIteration(state, spent, total);
  }
  if (g_deflate_mb_per_s <= 0 && !MeasureDeflateBaseline(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const double bytes = static_cast<double>(corpus.total_bytes) * static_cast<double>(state.iterations());
  const double mb_per_s = MegabytesPerSecond(bytes, total.cpu);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB_per_s"] = mb_per_s;
  state.counters["wall_MB_per_s"] = MegabytesPerSecond(bytes, total.wall);
  state.counters["vs_baseline"] = mb_per_s / g_deflate_mb_per_s;
  state.counters["input_MB"] = static_cast<double>(corpus.total_bytes) / kMegabyte;
  state.counters["file_MB"] = static_cast<double>(corpus.file_size) / kMegabyte;
  state.counters["stored_per_input"] = static_cast<double>(corpus.file_size) / static_cast<double>(corpus.total_bytes);
  state.counters["items"] = static_cast<double>(corpus.items.size());
  state.counters["headers"] = static_cast<double>(corpus.headers.size());
}
BENCHMARK(BM_ContainerWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: zlib's inflate and crc32 over the same stored item bytes, held in memory (read once, untimed).
void BM_ReadVerify_Baseline(benchmark::State& state) {
  if (!EnsureWritten(state)) return;
  const Corpus& corpus = TheCorpus();
  std::vector<StoredItem> stored;
  std::string error;
  if (!LoadStoredItems(corpus, stored, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(corpus.largest_item));
  PassResult result;
  Spent total;
  for (auto _ : state) {
    Spent spent;
    const Stopwatch watch;
    if (!InflateAllWithZlib(stored, out, result, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    watch.AddTo(spent);
    EndIteration(state, spent, total);
  }
  g_inflate_mb_per_s = MegabytesPerSecond(static_cast<double>(result.bytes), total.cpu);
  state.SetBytesProcessed(result.bytes);
  state.counters["MB_per_s"] = g_inflate_mb_per_s;
  state.counters["wall_MB_per_s"] = MegabytesPerSecond(static_cast<double>(result.bytes), total.wall);
}
BENCHMARK(BM_ReadVerify_Baseline)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Opens the container file and reads every item through TXQStream (inflated by the container, CRC-32
// checked) into one reused memory stream, emptied before each item. MB/s of uncompressed output, its ratio to
// the baseline, and the peak of heap bytes held while reading over the largest item's size (the memory stream
// grows by doubling, so while it moves to the largest item's size its old buffer is briefly held too).
void BM_ReadVerify(benchmark::State& state) {
  if (!EnsureWritten(state)) return;
  const Corpus& corpus = TheCorpus();
  std::string error;
  PassResult result;
  Spent total;
  const long long held_before = ResetHeapPeak();
  for (auto _ : state) {
    Spent spent;
    const Stopwatch watch;
    if (!ReadAllThroughContainer(corpus, result, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    watch.AddTo(spent);
    EndIteration(state, spent, total);
  }
  const long long peak = HeapPeakBytes() - held_before;
  if (result.items != static_cast<std::int64_t>(corpus.items.size()) * state.iterations()) {
    state.SkipWithError("the container did not hold every item that was written");
    return;
  }
  if (g_inflate_mb_per_s <= 0 && !MeasureInflateBaseline(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const double mb_per_s = MegabytesPerSecond(static_cast<double>(result.bytes), total.cpu);
  state.SetBytesProcessed(result.bytes);
  state.counters["MB_per_s"] = mb_per_s;
  state.counters["wall_MB_per_s"] = MegabytesPerSecond(static_cast<double>(result.bytes), total.wall);
  state.counters["vs_baseline"] = mb_per_s / g_inflate_mb_per_s;
  state.counters["peak_over_largest"] = static_cast<double>(peak) / static_cast<double>(corpus.largest_item);
  state.counters["peak_MB"] = static_cast<double>(peak) / kMegabyte;
  state.counters["file_MB"] = static_cast<double>(corpus.file_size) / kMegabyte;
}
BENCHMARK(BM_ReadVerify)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Building a package: items deflated on every processor ahead of the writer, against zlib on one core ----

constexpr int kBuildRounds = 3;

// Every item of the corpus generated once and held in memory, as a package build holds its files.
const std::vector<std::unique_ptr<XMemoryStream>>& CorpusInMemory() {
  static const std::vector<std::unique_ptr<XMemoryStream>> items = [] {
    std::vector<std::unique_ptr<XMemoryStream>> made;
    for (const ItemPlan& item : TheCorpus().items) {
      made.push_back(std::make_unique<XMemoryStream>());
      Generate(item, made.back()->Bytes());
    }
    return made;
  }();
  return items;
}

// zlib's compress2 at level 6 of every item into one reused buffer, on this thread; the bytes it made.
bool CompressAllWithZlib(const std::vector<std::unique_ptr<XMemoryStream>>& items, std::int64_t& stored,
                         std::string* error) {
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(TheCorpus().largest_item)));
  stored = 0;
  for (const auto& item : items) {
    uLongf made = static_cast<uLongf>(out.size());
    const auto& bytes = item->Bytes();
    if (compress2(out.data(), &made, bytes.data(), static_cast<uLong>(bytes.size()), 6) != Z_OK) {
      *error = "compress2 failed";
      return false;
    }
    stored += static_cast<std::int64_t>(made);
  }
  return true;
}

// The corpus written as kestrom-pack build writes a package: a deflate-ahead over the items on `threads` workers
// installed for this thread, and a container in memory that writes each item (CRC-32 and deflate) in order; the
// bytes the items were stored in.
bool WriteAsBuildDoes(const std::vector<std::unique_ptr<XMemoryStream>>& items, unsigned threads, std::int64_t& stored,
                      std::string* error) {
  const Corpus& corpus = TheCorpus();
  std::vector<std::span<const std::uint8_t>> spans;
  spans.reserve(items.size());
  for (const auto& item : items) spans.emplace_back(item->Bytes());
  XDeflateAhead ahead(spans, TXCompressionLevel::clDefault, threads);
  const XScopedDeflateAhead use(ahead);
  XMemoryStream package;
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  if (!pack->Open(ofCreate | ofWritable | ofReadable, &package)) {
    *error = ErrorText("cannot create the container");
    return false;
  }
  for (const char* name : kGroupNames) {
    if (!pack->AddGroupText(name, std::string(name) + " group description\n")) {
      *error = ErrorText("cannot add a group");
      return false;
    }
  }
  stored = 0;
  for (const HeaderPlan& header : corpus.headers) {
    if (!pack->BeginHeaderByName(kGroupNames[header.group], header.kind,
                                 static_cast<std::uint16_t>(header.items.size()))) {
      *error = ErrorText("cannot begin a header");
      return false;
    }
    for (const int item_index : header.items) {
      XMemoryStream& source = *items[static_cast<std::size_t>(item_index)];
      if (!pack->WriteItemStream(-1 - item_index, source, 0, source.Size(), nullptr)) {
        *error = ErrorText("cannot write an item");
        return false;
      }
    }
    for (const TXRResRec& entry : pack->CurrentHeader()->Entries) stored += entry.Size;
    if (!pack->EndHeaderChecked()) {
      *error = ErrorText("cannot end a header");
      return false;
    }
  }
  pack->Close();
  return true;
}

// Rounds alternate which of the two goes first. MB/s of uncompressed input in wall time (the build runs on every
// processor; zlib on one, where wall time is its CPU time), their ratio, and the stored bytes of the build over
// zlib's for the same items.
void BM_BuildCompress(benchmark::State& state) {
  const auto& items = CorpusInMemory();
  const double input = static_cast<double>(TheCorpus().total_bytes);
  const unsigned threads = XDeflateAhead::DefaultThreads();
  Spent zlib_total;
  Spent build_total;
  std::int64_t zlib_stored = 0;
  std::int64_t build_stored = 0;
  double slowest_round_ratio = 0;
  std::string error;
  for (auto _ : state) {
    for (int round = 0; round < kBuildRounds; ++round) {
      Spent zlib_spent;
      Spent build_spent;
      for (int turn = 0; turn < 2; ++turn) {
        const bool zlib_turn = (turn == 0) == (round % 2 == 0);
        const Stopwatch watch;
        const bool ok = zlib_turn ? CompressAllWithZlib(items, zlib_stored, &error)
                                  : WriteAsBuildDoes(items, threads, build_stored, &error);
        if (!ok) {
          state.SkipWithError(error.c_str());
          return;
        }
        watch.AddTo(zlib_turn ? zlib_spent : build_spent);
      }
      const double ratio = zlib_spent.wall / build_spent.wall;
      slowest_round_ratio = round == 0 ? ratio : std::min(slowest_round_ratio, ratio);
      zlib_total.wall += zlib_spent.wall;
      zlib_total.cpu += zlib_spent.cpu;
      build_total.wall += build_spent.wall;
      build_total.cpu += build_spent.cpu;
    }
    state.SetIterationTime(build_total.wall);
  }
  const double bytes = input * kBuildRounds;
  const double zlib_mb_per_s = MegabytesPerSecond(bytes, zlib_total.wall);
  const double build_mb_per_s = MegabytesPerSecond(bytes, build_total.wall);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["zlib6_1core_MB_per_s"] = zlib_mb_per_s;
  state.counters["build_MB_per_s"] = build_mb_per_s;
  state.counters["build_cpu_MB_per_s"] = MegabytesPerSecond(bytes, build_total.cpu);
  state.counters["speed_ratio"] = build_mb_per_s / zlib_mb_per_s;
  state.counters["slowest_round_ratio"] = slowest_round_ratio;
  state.counters["size_ratio"] = static_cast<double>(build_stored) / static_cast<double>(zlib_stored);
  state.counters["input_MB"] = input / kMegabyte;
  state.counters["rounds"] = kBuildRounds;
  state.counters["threads"] = threads;
}
BENCHMARK(BM_BuildCompress)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrom

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove(kestrom::TheCorpus().path, ignored);
  return 0;
}
