// Key d: neighbouring headword lines with the same key, into nomik.dup.
#include <bit>
#include <cstring>
#include <string_view>

#include "src/dict/byte_scan.h"
#include "src/dict/dictionary_line.h"
#include "src/dict/index_file.h"
#include "src/dict/index_walk.h"
#include "src/dict/line_table.h"
#include "src/functions/duplicate_line.h"
#include "src/functions/functions.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"

namespace {

// The key of a line: its text up to the first "]" after any leading "]",
// or, for a line without one, the whole line followed by an at sign.
struct Key {
  std::string_view text;
  bool at_sign;
  size_t size() const { return text.size() + (at_sign ? 1 : 0); }
  char operator[](size_t i) const { return i < text.size() ? text[i] : '@'; }
};

// The key of the line that starts at p, by key d's rule (dictionary_line.h).
Key key_at(const char* p) {
  const dictionary_line::DuplicateKey k = dictionary_line::duplicate_key(p);
  return {k.text, k.whole_line};
}

bool operator==(const Key& a, const Key& b) {
  if (a.size() != b.size()) return false;
  size_t common = std::min(a.text.size(), b.text.size());
  if (a.text.substr(0, common) != b.text.substr(0, common)) return false;
  for (size_t i = common; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// A hash of a key, below LineTable::kValues, read eight bytes at a time.
// Keys that are equal by the rules above (the at sign too) get equal ones.
uint32_t key_tag(const Key& key) {
  const char* p = key.text.data();
  size_t n = key.text.size();
  auto word_at = [](const char* at) {
    uint64_t w;
    memcpy(&w, at, 8);  // a key ends in its line: the image holds 8 bytes more
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
  };
  uint64_t h = key.size() * 0x9E3779B97F4A7C15ull;
  auto mix = [&h](uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  };
  for (; n >= 8; p += 8, n -= 8) mix(word_at(p));
  uint64_t w = n == 0 ? 0 : word_at(p) & (~uint64_t(0) >> (64 - 8 * n));
  if (key.at_sign) w |= uint64_t('@') << (8 * n);
  mix(w);
  return uint32_t((h >> 32) % LineTable::kValues);
}

// A headword line and the tag of its key: lines whose tags differ have
// different keys, and only lines with equal tags are read again.
struct Headword {
  uint32_t pos;
  uint32_t tag;
};

Key key_at(const Dictionary& d, uint32_t pos) { return key_at(d.chars() + pos); }

bool same_key(const Dictionary& d, const Headword& a, const Headword& b) {
  return a.tag == b.tag && key_at(d, a.pos) == key_at(d, b.pos);
}

// A worker's share of the list. Each headword line is compared with the
// headword line before it in index order; for the share's first one that
// line lies in an earlier share, so the comparison is left to the taking.
//
// The walk reads the image only where the table cannot tell, so it checks
// its entries itself: the second of each pair written against the entry
// before it, and the count of headword entries against the lines; where
// that count is off, every entry is checked, and the first faulty one ends
// the run (an index edited around or shifted).
struct DuplicateShare : TextShare {
  bool any = false;  // a headword line was met
  Headword first{}, last{};
  uint32_t first_entry = 0;  // the entry of `first`
  uint64_t headwords = 0;    // headword entries met
  uint32_t faulty = 0;       // the first pair's entry that does not fit, or 0
  EntryFault fault = EntryFault::None;
  void clear() {
    TextShare::clear();
    any = false;
    headwords = 0;
    faulty = 0;
  }
};

}  // namespace

void duplicate_entries(const Dictionary& d, const DuplicateOptions& options, Console& con) {
  // A UTF-8 dictionary read as it is is written as it is.
  const bool as_it_is = d.unconverted_utf8;
  OutFile out;
  open_duplicate_list(out, written_as_read(options.output, d),
                      "\n Duplicate entry generation on file: " + message::shown(options.output.name) +
                          " (may take a while ....)\n",
                      message::cannot_open_duplicates, con);
  const Numbering number(d, options.line_numbers);
  auto write_pair = [&](auto& to, const Headword& a, const Headword& b) {
    write_line_with_position(to, d.line_from(a.pos), number(a.pos), as_it_is);
    write_line_with_position(to, d.line_from(b.pos), number(b.pos), as_it_is);
  };

  const LineTable table(d, [&d](uint32_t pos) { return key_tag(key_at(d, pos)); });
  auto check = [&](DuplicateShare& share, uint32_t entry) {
    const EntryFault f = entry_fault(d, entry);
    if (f != EntryFault::None && share.faulty == 0) share.faulty = entry, share.fault = f;
  };
  auto scan = [&](uint32_t pos, DuplicateShare& share, uint32_t entry) -> int {
    Headword hw{pos, table.at(pos)};
    if (hw.tag == LineTable::kNoLine) return kEntryPassedOver;
    if (hw.tag == LineTable::kAskImage) {
      if (!d.at_line_start(pos)) return kEntryPassedOver;
      hw.tag = key_tag(key_at(d, pos));
    }
    ++share.headwords;
    if (!share.any) {
      share.any = true;
      share.first = hw;
      share.first_entry = entry;
    } else if (same_key(d, hw, share.last)) {
      check(share, entry);
      write_pair(share, share.last, hw);
    }
    share.last = hw;
    return kEntryRead;
  };
  bool have_last = false;  // the walk's first headword line has no previous one
  Headword last{};
  uint64_t headwords = 0;
  auto take = [&](DuplicateShare& share, bool) {
    headwords += share.headwords;
    if (!share.any) return;
    if (have_last && same_key(d, share.first, last)) check(share, share.first_entry);
    if (share.faulty) index_does_not_fit(d, share.faulty, share.fault);
    if (have_last && same_key(d, share.first, last)) write_pair(out, last, share.first);
    out.write_plain(share.data(), share.bytes());
    have_last = true;
    last = share.last;
  };
  count_of_a_kind_to_come(d);
  // The scan checks the entries it reads (above).
  walk_in_rounds<DuplicateShare>(d, 1, scan, take, PrefetchLineTable{d, table}, {.walk_checks_entries = false});
  check_count_of_a_kind(d, headwords, table.lines_not_empty(), "headwords");
  out.close();
}
