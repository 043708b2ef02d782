// A table of where the image's lines start, with a small value for each
// line, for walks that want only the headword entries.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "src/dict/dictionary.h"
#include "src/parallel/work_crew.h"
#include "src/sys/memory.h"

// Most index entries point at words inside lines. Telling them apart by
// the byte before each reads the image at a place of its own for every
// entry, and the image is far larger than the cache; the table answers
// from a sixteenth of its size, which stays in the cache.
//
// A record of 16 bytes covers 256 bytes of the image: a bit for every four
// of them, set where a line starts in them, and a byte for each of the
// first eight such lines, with the line's value (below kValues, given when
// the table is made) and its place among the four. Where the table cannot
// tell (two lines that start within four bytes, a ninth line in a record)
// it says so, and the image tells.
class LineTable {
 public:
  static constexpr uint32_t kValues = 63;         // a line's value is below this
  static constexpr uint32_t kNoLine = 1u << 8;    // no line starts at the position
  static constexpr uint32_t kAskImage = 1u << 9;  // the table cannot tell

  // Made by the cores in one pass over the text, each a part of it:
  // value(pos) gives the value of the line that starts at pos.
  template <class Value>
  LineTable(const Dictionary& d, Value value);

  // The value of the line that starts at pos, kNoLine, or kAskImage.
  uint32_t at(uint32_t pos) const {
    const Record& r = records_[pos >> 8];
    const unsigned bit = pos >> 2 & 63;
    if (!(r.bits >> bit & 1)) return kNoLine;
    const uint32_t k = ones(r.bits & ((uint64_t(1) << bit) - 1));
    if (k >= 8 || r.values[k] == kCrowded) return kAskImage;
    return (r.values[k] & 3) == (pos & 3) ? uint32_t(r.values[k] >> 2) : kNoLine;
  }
  void prefetch_at(uint32_t pos) const { prefetch(records_ + (pos >> 8)); }
  // The lines that hold something: each has its headword entry in an index
  // the builder made, and no other entry stands at a line start.
  uint64_t lines_not_empty() const { return lines_not_empty_; }

 private:
  struct alignas(16) Record {
    uint64_t bits;
    uint8_t values[8];
  };
  static constexpr uint8_t kCrowded = 0xFF;
  // Positions a part covers at the least: a page of records.
  static constexpr uint64_t kPartPositions = uint64_t(4096) / sizeof(Record) * 256;

  // The bits set in x, counted without the POPCNT instruction, which the
  // build does not ask for (std::popcount would call the library).
  static uint32_t ones(uint64_t x) {
    x -= x >> 1 & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + (x >> 2 & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return uint32_t((x * 0x0101010101010101ull) >> 56);
  }

  ZeroBlock block_;
  const Record* records_ = nullptr;
  uint64_t lines_not_empty_ = 0;
};

template <class Value>
LineTable::LineTable(const Dictionary& d, Value value) {
  // Positions 1 .. length + 1 may start a line (the last the closing
  // newline, after an empty last line).
  const uint64_t positions = uint64_t(d.length) + 2;
  const unsigned n =
      unsigned(std::min<uint64_t>(positions / kPartPositions + 1, d.length < (1u << 20) ? 1 : worker_count()));
  const uint64_t per = (positions / n + kPartPositions) / kPartPositions * kPartPositions;
  if (!block_.allocate(per * n / 256 * sizeof(Record))) throw std::bad_alloc();
  Record* records = static_cast<Record*>(block_.data());
  records_ = records;
  std::vector<uint64_t> not_empty(n, 0);
  run_in_parallel(n, [&](unsigned t) {
    const uint64_t from = std::max<uint64_t>(1, per * t), to = std::min(positions, per * (t + 1));
    const char* const text = d.chars();
    const char* q = text + from - 1;
    const char* const end = text + std::max(from, to) - 1;
    Record* r = nullptr;
    uint64_t not_empty_here = 0;
    unsigned lines = 0;  // in r
    uint32_t last = 0;   // the last line start
    while (q < end) {
      // A line starts at p where the byte before it is a newline.
      const void* nl = memchr(q, '\n', size_t(end - q));
      if (!nl) break;
      q = static_cast<const char*>(nl) + 1;
      const uint32_t p = uint32_t(q - text);
      if (p <= d.length && *q != '\n') ++not_empty_here;
      if (records + (p >> 8) != r) {
        r = records + (p >> 8);
        lines = 0;
      } else if (p >> 2 == last >> 2) {
        if (lines <= 8) r->values[lines - 1] = kCrowded;  // the ninth and later are not kept
        continue;
      }
      r->bits |= uint64_t(1) << (p >> 2 & 63);
      if (lines < 8) r->values[lines] = uint8_t(std::min<uint32_t>(value(p), kValues - 1) << 2 | (p & 3));
      ++lines;
      last = p;
    }
    not_empty[t] = not_empty_here;
  });
  for (uint64_t k : not_empty) lines_not_empty_ += k;
}

// The prefetching of a walk through a line table.
struct PrefetchLineTable {
  const Dictionary& d;
  const LineTable& table;
  void operator()(uint32_t entry) const {
    table.prefetch_at(d.index[std::min(entry + Dictionary::kPrefetchAhead, d.last_entry)]);
  }
};
