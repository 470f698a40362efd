// The benchmarks' deterministic bytes: a made-up vocabulary for text, binary records and random fill.
#include "bench_support.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string>

namespace kestrom::bench {

namespace {

// A vocabulary of made-up words from syllables, used with a skewed frequency like words of a language.
std::vector<std::string> MakeVocabulary() {
  // The fixed seed 7 makes the vocabulary identical in every run: 1500 words of 1 to 4 syllables
  // drawn from these 20, with duplicates possible.
  static const char* const kSyllables[] = {"ka", "lo",  "ren", "ti",  "sa", "mor", "ve",  "dun", "ia", "pel",
                                           "os", "tra", "qui", "nem", "ba", "el",  "gor", "fi",  "un", "set"};
  Random random(7);
  std::vector<std::string> words;
  for (int i = 0; i < 1500; ++i) {
    std::string word;
    const int syllables = 1 + static_cast<int>(random.Below(4));
    for (int s = 0; s < syllables; ++s) {
      word += kSyllables[random.Below(static_cast<std::uint32_t>(std::size(kSyllables)))];
    }
    words.push_back(std::move(word));
  }
  return words;
}

void FillText(std::uint8_t* out, std::int64_t size, Random& random) {
  // Built once on the first call and shared by every later text fill.
  static const std::vector<std::string> vocabulary = MakeVocabulary();
  std::int64_t at = 0;
  int column = 0;
  // Bytes past `size` are dropped, so the last word, mark or number is cut at exactly the end and
  // every byte gets written.
  auto put = [&](char c) {
    if (at < size) out[at++] = static_cast<std::uint8_t>(c);
  };
  while (at < size) {
    const double u = random.Unit();
    // Cubing skews the pick toward the front: u = 0.5 gives 0.125, index 187 of 1500, and the
    // first 150 words are chosen whenever u is below about 0.464, roughly 46% of draws.
    const std::string& word = vocabulary[static_cast<std::size_t>(u * u * u * vocabulary.size())];
    for (char c : word) put(c);
    // The column counts each word and one space but not punctuation or numbers, so a line can run
    // somewhat past 72 before it wraps.
    column += static_cast<int>(word.size()) + 1;
    const std::uint32_t r = random.Below(100);
    // Of 100: 0 to 5 add a period, 6 to 8 a comma, and 9 to 10 a space and a number below 10000.
    if (r < 6) {
      put('.');
    } else if (r < 9) {
      put(',');
    } else if (r < 11) {
      put(' ');
      for (char c : std::to_string(random.Below(10000))) put(c);
    }
    if (column > 72) {
      put('\n');
      column = 0;
    } else {
      put(' ');
    }
  }
}

void FillRecords(std::uint8_t* out, std::int64_t size, Random& random) {
  std::uint32_t sequence = static_cast<std::uint32_t>(random.Next());
  std::uint32_t stamp = static_cast<std::uint32_t>(random.Next());
  std::uint8_t record[16];
  for (std::int64_t at = 0; at < size; at += 16) {
    const std::uint64_t bits = random.Next();
    // Fields are written little-endian: a sequence rising from a random start, a type 0 to 7 in
    // the low bits with random upper 16 bits (bits 3 to 15 stay zero), 32 random bits, and a stamp
    // rising by 0 to 63 per record.
    const std::uint32_t fields[4] = {sequence++, static_cast<std::uint32_t>(random.Below(8) | (bits & 0xFFFF0000u)),
                                     static_cast<std::uint32_t>(bits >> 32), stamp += random.Below(64)};
    for (int f = 0; f < 4; ++f) {
      for (int b = 0; b < 4; ++b) record[f * 4 + b] = static_cast<std::uint8_t>(fields[f] >> (8 * b));
    }
    // The last record is truncated when `size` is not a multiple of 16.
    std::copy_n(record, std::min<std::int64_t>(16, size - at), out + at);
  }
}

void FillRandom(std::uint8_t* out, std::int64_t size, Random& random) {
  for (std::int64_t at = 0; at < size; at += 8) {
    const std::uint64_t bits = random.Next();
    // Each draw fills 8 bytes, low byte first; a shorter tail takes only the low bytes.
    for (int b = 0; b < 8 && at + b < size; ++b) out[at + b] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
}

}  // namespace

double Random::Normal() {
  const double u1 = 1.0 - Unit();  // in (0, 1]: the logarithm stays finite
  const double u2 = Unit();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

const char* KindName(DataKind kind) {
  switch (kind) {
    case DataKind::kText: return "text";
    case DataKind::kRecords: return "records";
    case DataKind::kRandom: return "random";
  }
  // Reached only for a value cast from outside the enumerators.
  return "?";
}

DataKind PickKind(Random& random) {
  const double pick = random.Unit();
  // Below 0.45 is text, 0.45 to 0.75 records, and the rest random.
  return pick < 0.45 ? DataKind::kText : pick < 0.75 ? DataKind::kRecords : DataKind::kRandom;
}

void FillBytes(DataKind kind, std::uint64_t seed, std::int64_t size, std::vector<std::uint8_t>& bytes) {
  bytes.resize(static_cast<std::size_t>(size));
  Random random(seed);
  switch (kind) {
    case DataKind::kText: FillText(bytes.data(), size, random); break;
    case DataKind::kRecords: FillRecords(bytes.data(), size, random); break;
    case DataKind::kRandom: FillRandom(bytes.data(), size, random); break;
  }
}

}  // namespace kestrom::bench
