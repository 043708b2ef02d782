// check: the dictionary read against the line grammar, and its index against
// the dictionary, every finding one line in the form compilers use.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <optional>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/byte_scan.h"
#include "src/dict/compare.h"
#include "src/dict/dictionary_line.h"
#include "src/dict/euc.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_file.h"
#include "src/dict/index_words.h"
#include "src/dict/lines.h"
#include "src/dict/utf8_image.h"
#include "src/dict/utf8_lines.h"
#include "src/functions/functions.h"
#include "src/parallel/work_crew.h"
#include "src/sys/encoding.h"
#include "src/sys/euc_utf8.h"
#include "src/sys/messages.h"
#include "src/sys/text_hash.h"
#include "src/sys/memory.h"
#include "src/sys/errors.h"
#include "src/sys/terminal_text.h"

namespace {

struct Finding {
  const std::string* file;
  uint64_t line, column;  // from 1; line 0 for a finding of the whole file
  bool error;
  std::string text;
};

class Findings {
 public:
  // Findings of `text_file` count as the dictionary's, the others as the
  // index's.
  Findings(const Dictionary& d, const CheckOptions& o, OutFile& json)
      : text_file(&o.text_name), d_(d), options_(o), json_(json) {}
  // False once --max findings have been said.
  bool full() const { return options_.max != 0 && said_ >= options_.max; }
  // A finding of the text names its column in the image's line; in a UTF-8
  // dictionary `in_file` says it is the file's already.
  void add(Finding f, Console& con, bool in_file = false) {
    // Every finding counts for the summary and the status, said or not.
    if (f.file == text_file) {
      (f.error ? errors_ : warnings_) += 1;
    } else if (f.error) {
      ++index_errors_;
    }
    if (full()) return;
    ++said_;
    if (d_.utf8 && f.file == text_file && f.line > 0 && f.column > 0 && !in_file) {
      if (!lines_) lines_.emplace(d_);
      const uint32_t start = lines_->start_of(f.line);
      f.column = d_.utf8->column_of(start + uint32_t(f.column - 1), start);
    }
    if (options_.json) {
      std::string j = "{\"file\":\"";
      j.append(json_text(*f.file)).append("\",\"line\":").append(std::to_string(f.line));
      j.append(",\"column\":").append(std::to_string(f.column)).append(",\"severity\":\"");
      // The findings' texts hold the image's EUC-JP: in JSON, UTF-8.
      const std::string text = utf8_of(f.text);
      j.append(f.error ? "error" : "warning").append("\",\"message\":\"").append(json_text(text)).append("\"}\n");
      json_.write_plain(j.data(), j.size());
      return;
    }
    std::string where = *f.file;
    if (f.line) where.append(":").append(std::to_string(f.line));
    if (f.line && f.column) where.append(":").append(std::to_string(f.column));
    con.err(where.append(": ").append(f.error ? "error: " : "warning: ").append(f.text).append("\n"));
  }
  uint64_t errors() const { return errors_; }  // of the dictionary
  uint64_t warnings() const { return warnings_; }
  uint64_t index_errors() const { return index_errors_; }

 private:
  const std::string* text_file;

  const Dictionary& d_;
  std::optional<LineNumbers> lines_;  // of the image, made for the first finding that needs them
  const CheckOptions& options_;
  OutFile& json_;
  uint64_t said_ = 0, errors_ = 0, warnings_ = 0, index_errors_ = 0;
};

bool is_high(uint8_t c) { return c >= 0xA1 && c <= 0xFE; }


using dictionary_line::is_kana_char;

// What a byte of a line is to check_line: most are plain and passed over.
// In a UTF-8 text read as it is every character is whole and has an EUC-JP
// form (utf8_image.h): its bytes above ASCII are passed over as one run.
enum ByteKind : uint8_t {
  kPlain, kHigh, kSingleShift2, kSingleShift3, kForeign, kUtf8Run, kNul, kControl, kSlash, kOpen, kClose
};
struct ByteKinds {
  ByteKind of[256];
  constexpr explicit ByteKinds(bool utf8) : of() {
    for (int c = 0; c < 256; ++c) {
      of[c] = c == 0                           ? kNul
              : (c < 0x20 && c != '\t') || c == 0x7F ? kControl
              : c < 0x80                       ? kPlain
              : utf8                           ? kUtf8Run
              : c == 0x8E                      ? kSingleShift2
              : c == 0x8F                      ? kSingleShift3
              : is_foreign_byte(uint8_t(c))    ? kForeign
                                               : kHigh;
    }
    of[int('/')] = kSlash;
    of[int('[')] = kOpen;
    of[int(']')] = kClose;
  }
};
constexpr ByteKinds kEucByteKinds(false), kUtf8ByteKinds(true);

// Where a reading's first character that is not kana begins, or npos.
template <bool kUtf8>
size_t first_not_kana(std::string_view reading) {
  const uint8_t* r = reinterpret_cast<const uint8_t*>(reading.data());
  if constexpr (kUtf8) {
    for (size_t i = 0; i < reading.size();) {
      unsigned bytes;
      if (!utf8_kana_char(r + i, reading.size() - i, bytes)) return i;
      i += bytes;
    }
  } else {
    for (size_t i = 0; i < reading.size(); i += 2) {
      if (i + 1 >= reading.size() || !is_kana_char(r[i], r[i + 1])) return i;
    }
  }
  return std::string_view::npos;
}

// The findings of one line (without its newline), numbered n, each given to
// say(finding), which returns false once it wants no more. The bytes are
// read once: their findings are said as they come, the line's shape after.
// A line of a UTF-8 text read as it is has its findings at the same
// characters as its EUC-JP, their columns the file's bytes.
template <bool kUtf8 = false, class Say>
void check_line(std::string_view line, uint64_t n, const std::string& file, Say& said) {
  // The line's findings are said in the order of their columns; those of
  // its bytes that are no EUC-JP, when the line is well-formed UTF-8, as
  // the one slip they are (text appended from a UTF-8 terminal).
  struct Held {
    size_t at;
    bool error, byte_fault, of_the_characters;  // a byte that is no EUC-JP; a finding that reads them as EUC-JP
    std::string text;
  };
  std::vector<Held> held;
  auto say = [&](size_t at, bool error, std::string text, bool of_the_characters = false) {
    held.push_back({at, error, false, of_the_characters, std::move(text)});
  };
  auto say_byte = [&](size_t at, std::string text) { held.push_back({at, true, true, true, std::move(text)}); };
  struct SayHeld {
    std::vector<Held>& held;
    std::string_view line;
    Say& said;
    const std::string& file;
    uint64_t n;
    ~SayHeld() {
      if (held.empty()) return;
      const bool faults = std::any_of(held.begin(), held.end(), [](const Held& h) { return h.byte_fault; });
      if (faults && is_utf8_text(line)) {
        std::erase_if(held, [](const Held& h) { return h.of_the_characters; });
        held.push_back({0, true, false, false, "this line is UTF-8 (the file is EUC-JP): convert it with iconv"});
      }
      std::stable_sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.at < b.at; });
      for (Held& h : held) {
        if (!said(Finding{&file, n, h.at + 1, h.error, std::move(h.text)})) break;
      }
    }
  } say_held{held, line, said, file, n};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(line.data());
  const size_t len = line.size() - (!line.empty() && line.back() == '\r');
  if (len == 0) return say(0, false, "empty line");
  constexpr size_t kNone = std::string_view::npos;
  // The first slash; the first two "[" and "]" before it; the first "//".
  size_t slash = kNone, open = kNone, open2 = kNone, close = kNone, close2 = kNone, empty = kNone;
  auto first_two = [](size_t& first, size_t& second, size_t at) {
    if (first == kNone) {
      first = at;
    } else if (second == kNone) {
      second = at;
    }
  };
  constexpr const ByteKinds& kinds = kUtf8 ? kUtf8ByteKinds : kEucByteKinds;
  for (size_t i = 0; i < len;) {
    switch (kinds.of[p[i]]) {
      case kPlain:
        if (slash == kNone) {
          i += 1 + PrintableRunWide(p + i + 1, p + len);
        } else {
          // In the glosses, brackets and slashes are plain bytes, but for
          // the first "//".
          size_t pair = kNone;
          const size_t run = i + 1;
          i = run + GlossRunWide(p + run, p + len, pair);
          if (empty == kNone && pair != kNone) empty = run + pair;
        }
        continue;
      case kHigh:
        while (i + 1 < len && is_high(p[i]) && is_high(p[i + 1])) i += 2;
        if (i == len || !is_high(p[i])) continue;
        say_byte(i, "a lead byte without its second byte");
        break;
      case kSingleShift2:
        if (i + 1 < len && p[i + 1] >= 0xA1 && p[i + 1] <= 0xDF) {
          i += 2;
          continue;
        }
        say_byte(i, "0x8E without its half-width kana");
        break;
      case kSingleShift3:
        if (i + 2 < len && is_high(p[i + 1]) && is_high(p[i + 2])) {
          i += 3;
          continue;
        }
        say_byte(i, "0x8F without its two bytes");
        break;
      case kForeign:
        say_byte(i, "a byte that is not EUC-JP");
        break;
      case kUtf8Run:
        while (i < len && p[i] >= 0x80) ++i;
        continue;
      case kNul:
        say(i, true, "NUL byte");
        break;
      case kControl:
        say(i, false, "control byte 0x" + std::string(1, "0123456789ABCDEF"[p[i] >> 4]) + "0123456789ABCDEF"[p[i] & 15]);
        break;
      case kSlash:
        if (slash == kNone) {
          slash = i;
        } else if (empty == kNone && p[i - 1] == '/') {
          empty = i - 1;
        }
        break;
      case kOpen:
        if (slash == kNone) first_two(open, open2, i);
        break;
      case kClose:
        if (slash == kNone) first_two(close, close2, i);
        break;
    }
    ++i;
  }
  const std::string_view text(line.data(), len);
  const size_t head_end = std::min(slash, open);
  if (text.find_first_not_of(" \t") >= std::min(head_end, len)) {
    say(0, true, "no headword");
  } else if (p[0] == ' ') {
    say(0, false, "headword begins with a blank");
  }
  if (slash == kNone) say(len, true, "no gloss (no \"/\")");
  // Glosses but none of them written: "word [reading] /".
  if (slash != kNone && text.find_first_not_of("/ \t", slash) == std::string_view::npos) {
    say(slash, false, "no gloss between the slashes");
  }
  // Brackets before the glosses: one reading, closed once.
  if (open != kNone && (close == kNone || close < open)) {
    say(open, true, "\"[\" is not closed");
  } else if (close != kNone && (open == kNone || close < open)) {
    say(close, true, "\"]\" closes no \"[\"");
  } else if (open != kNone) {
    if (open2 != kNone) say(open2, true, "a second \"[\"");
    if (close2 != kNone) say(close2, true, "\"]\" closed twice");
    const std::string_view reading = text.substr(open + 1, close - open - 1);
    if (const size_t i = first_not_kana<kUtf8>(reading); i != reading.npos) {
      say(open + 1 + i, false, "reading is not kana", true);
    }
    if (reading.empty()) say(open, false, "empty reading");
  }
  if (slash != kNone) {
    if (empty != kNone) say(empty, false, "empty gloss");
    const size_t last = text.find_last_not_of(" \t");
    if (last != text.npos && text[last] != '/') say(last, false, "the glosses are not closed with \"/\"");
  }
  if (text.back() == ' ' || text.back() == '\t') {
    size_t b = len;
    while (b > 0 && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    say(b, false, "blanks at the end of the line");
  }
}

// check_line in the encoding of the dictionary's image.
template <class Say>
void check_line_of(const Dictionary& d, std::string_view line, uint64_t n, const std::string& file, Say& said) {
  if (d.unconverted_utf8) return check_line<true>(line, n, file, said);
  check_line(line, n, file, said);
}

// A line's hash, its place and its number, for the search for lines that
// repeat.
struct LineHash {
  uint64_t hash;
  uint32_t pos;   // of its first byte in the image
  uint32_t line;  // its number in its part (from 1), then in the text
};

// Lines that repeat are found in buckets by the top bits of their hash.
constexpr unsigned kHashBucketBits = 10;
constexpr size_t kHashBuckets = size_t(1) << kHashBucketBits;
size_t bucket_of(uint64_t hash) { return size_t(hash >> (64 - kHashBucketBits)); }

// The set of words of an index, told by the count and the sum of a
// mixing of their positions: an index of distinct words of the text (its
// order makes them distinct) that has as many as the builder makes and the
// same sum holds the same words, but for a chance of one in 2^64.
inline uint64_t mixed(uint32_t pos) {
  uint64_t x = pos + 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
struct WordSum {
  uint64_t count = 0, sum = 0;
  void add(uint32_t pos) {
    ++count;
    sum += mixed(pos);
  }
  void add(const WordSum& o) {
    count += o.count;
    sum += o.sum;
  }
  bool operator==(const WordSum&) const = default;
};

// A part of the text's lines, scanned on a core of its own, and what the
// scan left for the calling thread.
struct TextPart {
  std::string_view text;  // whole lines; the last may lack its newline
  uint64_t lines = 0;
  uint64_t first_line = 1;  // the number of its first line in the text
  // Its first findings, numbered in the part; too many for memory and the
  // part's findings are made again when they are said.
  static constexpr size_t kKept = 4096;
  std::vector<Finding> findings;
  bool more_findings = false;
  std::vector<LineHash> hashes;  // in line order, as the scan makes them
  // Then in bucket order, each bucket in line order (lines numbered in the
  // part), in memory of their own: it goes back to the system when they go.
  ZeroBlock in_buckets;
  const LineHash* bucketed() const { return static_cast<const LineHash*>(in_buckets.data()); }
  size_t hash_count() const { return in_buckets.size() / sizeof(LineHash); }
  std::vector<uint32_t> per_bucket;
  WordSum words, stop_words;  // the builder's, and the stop words among them
};

// The lines of one part: their findings and hashes (when `text`), and the
// builder's words (when `words`).
void scan_part(const Dictionary& d, TextPart& part, const std::string& file, bool text, uint64_t max,
               bool words) {
  if (text) {
    const size_t keep = max != 0 && max < TextPart::kKept ? max : TextPart::kKept;
    bool findings_wanted = true;
    auto keep_finding = [&](Finding&& f) {
      if (part.findings.size() == keep) {
        part.more_findings = true;  // made again as they are said, and counted past --max
        findings_wanted = false;
        return false;
      }
      part.findings.push_back(std::move(f));
      return true;
    };
    part.per_bucket.assign(kHashBuckets, 0);
    part.hashes.reserve(part.text.size() / 24);  // room for lines of 24 bytes and more: it seldom grows
    const char* p = part.text.data();
    const char* const end = p + part.text.size();
    uint64_t n = 0;
    while (p < end) {
      const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
      if (!nl) nl = end;
      const std::string_view line(p, size_t(nl - p));
      ++n;
      if (findings_wanted) check_line_of(d, line, n, file, keep_finding);
      if (!line.empty()) {
        const uint64_t h = text_hash(line);
        part.hashes.push_back({h, uint32_t(reinterpret_cast<const uint8_t*>(p) - d.image), uint32_t(n)});
        ++part.per_bucket[bucket_of(h)];
      }
      p = nl + 1;
    }
    part.lines = n;
    // The hashes in bucket order, each bucket in line order, while they
    // are in this core's cache.
    std::vector<uint32_t> at(kHashBuckets + 1, 0);
    for (size_t b = 0; b < kHashBuckets; ++b) at[b + 1] = at[b] + part.per_bucket[b];
    if (!part.hashes.empty()) {
      if (!part.in_buckets.allocate(part.hashes.size() * sizeof(LineHash), false)) throw std::bad_alloc();
      LineHash* in_buckets = static_cast<LineHash*>(part.in_buckets.data());
      for (const LineHash& h : part.hashes) in_buckets[at[bucket_of(h.hash)]++] = h;
    }
    std::vector<LineHash>().swap(part.hashes);
  }
  if (words) {
    WordSum all_words, stop_words;  // here, not beside the other parts' in memory
    const uint32_t from = uint32_t(reinterpret_cast<const uint8_t*>(part.text.data()) - d.image);
    index_words::for_each_word_of_lines(d.image, from, from + uint32_t(part.text.size()), [&](uint32_t pos, bool is_stop) {
      all_words.add(pos);
      if (is_stop) stop_words.add(pos);
    });
    part.words = all_words;
    part.stop_words = stop_words;
  }
}

// The lines that repeat an earlier one: (line, the first line it repeats),
// in line order.
using LinePairs = std::vector<std::pair<uint32_t, uint32_t>, UnclearedAllocator<std::pair<uint32_t, uint32_t>>>;
LinePairs repeated_lines(const Dictionary& d, std::vector<TextPart>& parts) {
  // The cores take the buckets, each from the parts in turn.
  size_t total = 0;
  for (const TextPart& p : parts) total += p.hash_count();
  // In each bucket, a table of the lines seen: a line of the same hash and
  // the same bytes as one before it repeats that one.
  auto same = [&](const LineHash& a, const LineHash& b) {
    // b's line is as long when its bytes agree with all of a's (which
    // hold no newline) and a newline follows them.
    const std::string_view x = d.line_from(a.pos);
    const size_t end = b.pos + x.size();
    return end <= d.closing_newline() && memcmp(x.data(), d.image + b.pos, x.size()) == 0 && d.image[end] == '\n';
  };
  // Groups of buckets for the cores; a small text is one group. Each line
  // that repeats one notes the line it repeats in a table of the lines
  // (lines are in one bucket each: the cores never write the same place),
  // read in line order after.
  uint64_t lines = 0;
  for (const TextPart& p : parts) lines += p.lines;
  std::vector<uint32_t, UnclearedAllocator<uint32_t>> repeats_line(lines + 1);
  const size_t kGroups = total < 65536 ? 1 : 64;
  run_in_turn(kGroups, [&](size_t g) {
    const size_t from_line = (lines + 1) * g / kGroups, to_line = (lines + 1) * (g + 1) / kGroups;
    std::fill(repeats_line.begin() + long(from_line), repeats_line.begin() + long(to_line), 0u);
  });
  run_in_turn(kGroups, [&](size_t g) {
    const size_t first = g * kHashBuckets / kGroups, last = (g + 1) * kHashBuckets / kGroups;
    // Where the group's buckets start in each part.
    std::vector<size_t> at(parts.size(), 0);
    for (size_t t = 0; t < parts.size(); ++t) {
      for (size_t b = 0; b < first; ++b) at[t] += parts[t].per_bucket[b];
    }
    std::vector<uint32_t> table;
    std::vector<LineHash> bucket;  // the bucket's lines, in line order
    for (size_t b = first; b < last; ++b) {
      bucket.clear();
      for (size_t t = 0; t < parts.size(); ++t) {
        const uint32_t first_line = uint32_t(parts[t].first_line - 1);
        for (const LineHash* h = parts[t].bucketed() + at[t], *e = h + parts[t].per_bucket[b]; h < e; ++h) {
          bucket.push_back({h->hash, h->pos, h->line + first_line});
        }
        at[t] += parts[t].per_bucket[b];
      }
      const size_t n = bucket.size();
      size_t slots = 16;
      while (slots < 2 * n) slots *= 2;
      table.assign(slots, 0);  // 1 + the line's place in the bucket, or 0
      for (size_t i = 0; i < n; ++i) {
        for (size_t s = bucket[i].hash & (slots - 1);; s = (s + 1) & (slots - 1)) {
          if (table[s] == 0) {
            table[s] = uint32_t(i + 1);
            break;
          }
          const LineHash& seen = bucket[table[s] - 1];
          if (seen.hash == bucket[i].hash && same(seen, bucket[i])) {
            repeats_line[bucket[i].line] = seen.line;
            break;
          }
        }
      }
    }
  });
  // The pairs, a range of lines for each core, joined in line order.
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> found(kGroups);
  run_in_turn(parts.size(), [&](size_t t) { parts[t].in_buckets = ZeroBlock(); });
  run_in_turn(kGroups, [&](size_t g) {
    const uint64_t from_line = std::max<uint64_t>(1, (lines + 1) * g / kGroups), to_line = (lines + 1) * (g + 1) / kGroups;
    for (uint64_t line = from_line; line < to_line; ++line) {
      if (repeats_line[line]) found[g].emplace_back(uint32_t(line), repeats_line[line]);
    }
  });
  std::vector<size_t> at(kGroups + 1, 0);
  for (size_t g = 0; g < kGroups; ++g) at[g + 1] = at[g] + found[g].size();
  LinePairs repeats(at[kGroups]);
  run_in_turn(kGroups, [&](size_t g) {
    std::copy(found[g].begin(), found[g].end(), repeats.begin() + long(at[g]));
    std::vector<std::pair<uint32_t, uint32_t>>().swap(found[g]);
  });
  return repeats;
}

// The first entry that does not stand inside the text, where a word may
// start, after the one before it in the builder's order; and the sum of
// the words of all entries (WordSum). Shares of the entries are scanned at
// once, each up to its first entry out of place.
struct EntriesRead {
  uint32_t outside = 0, misplaced = 0;  // the first such entry, or 0
  EntryFault fault = EntryFault::None;
  WordSum words;
};
// The keys of entries as the builder orders them: of an EUC-JP image, and
// of a UTF-8 text read as it is (converted as they are read), where a
// position inside a character stands outside the text as well.
struct EucKeys {
  using Key = FoldedKey;
  static Key at(const uint8_t* img, uint32_t pos) { return folded_key(img, pos); }
  static bool before(const Key& a, uint32_t pa, const Key& b, uint32_t pb) { return folded_before(a, pa, b, pb); }
  static bool inside_a_character(const uint8_t*, uint32_t) { return false; }
};
struct Utf8Keys {
#ifdef __SSE2__
  using Key = FoldedKey;
  static Key at(const uint8_t* img, uint32_t pos) { return utf8_folded_key(img, pos); }
  static bool before(const Key& a, uint32_t pa, const Key& b, uint32_t pb) { return folded_before(a, pa, b, pb); }
#else
  struct Key {
    uint8_t bytes[kKeyBytes];
  };
  static Key at(const uint8_t* img, uint32_t pos) {
    Key k;
    utf8_key_at(img + pos, k.bytes);
    return k;
  }
  static bool before(const Key& a, uint32_t pa, const Key& b, uint32_t pb) { return keys_in_order(a.bytes, pa, b.bytes, pb); }
#endif
  static bool inside_a_character(const uint8_t* img, uint32_t pos) { return inside_a_utf8_character(img + pos); }
};
template <class Keys>
EntriesRead read_entries(const Dictionary& d) {
  const uint32_t last = d.last_entry;
  const size_t shares = std::min<size_t>(size_t(worker_count()) * 8, last / 16384 + 1);
  std::vector<EntriesRead> share(shares);
  run_in_turn(shares, [&](size_t t) {
    EntriesRead sh;  // here, not beside the other shares' in memory
    const uint32_t from = uint32_t(1 + uint64_t(last) * t / shares), to = uint32_t(1 + uint64_t(last) * (t + 1) / shares);
    // The entry before the share's first, when it is inside the text: it
    // is its own share's to say when it is not.
    uint32_t before = from >= 2 && d.index[from - 1] - 1 < d.length && !Keys::inside_a_character(d.image, d.index[from - 1])
                          ? d.index[from - 1]
                          : 0;
    typename Keys::Key before_key = Keys::at(d.image, before);
    for (uint32_t e = from; e < to; ++e) {
      // The key may reach into the next cache line.
      const uint8_t* ahead = d.image + std::min(d.index[std::min(e + Dictionary::kPrefetchAhead, last)], d.length);
      prefetch(ahead - 1);
      prefetch(ahead + kKeyBytes - 1);
      const uint32_t pos = d.index[e];
      if (pos - 1 >= d.length || Keys::inside_a_character(d.image, pos)) {
        sh.outside = e;
        break;
      }
      const typename Keys::Key key = Keys::at(d.image, pos);
      if (!stands_where_a_word_may_start(d, pos)) {
        sh.fault = EntryFault::Separator;
      } else if (before && !Keys::before(before_key, before, key, pos)) {
        sh.fault = EntryFault::OutOfOrder;
      }
      if (sh.fault != EntryFault::None) {
        sh.misplaced = e;
        break;
      }
      sh.words.add(pos);
      before = pos;
      before_key = key;
    }
    share[t] = sh;
  });
  EntriesRead all;
  for (const EntriesRead& sh : share) {
    if (sh.outside || sh.misplaced) return sh;
    all.words.add(sh.words);
  }
  return all;
}

// The index against the text: every entry inside, in order, at the start
// of a word, and the set of words razerara-index makes (with or without
// --all-words), the text's words given. Returns "" when it fits, else what
// does not.
std::string check_entries(const Dictionary& d, const WordSum& words, const WordSum& stop_words,
                          const std::string& file, Findings& out, Console& con) {
  // An entry's finding: FILE:ENTRY, the entry as the line.
  auto fault = [&](uint64_t entry, std::string text) {
    out.add({&file, entry, 0, true, "entry " + std::to_string(entry) + " " + text}, con);
    return "entry " + std::to_string(entry);
  };
  const EntriesRead read = d.unconverted_utf8 ? read_entries<Utf8Keys>(d) : read_entries<EucKeys>(d);
  if (read.outside) return fault(read.outside, "points outside the dictionary");
  if (read.misplaced) {
    return fault(read.misplaced, read.fault == EntryFault::Separator ? "points at a separator" : "is out of order");
  }
  WordSum some = words;
  some.count -= stop_words.count;
  some.sum -= stop_words.sum;
  if (read.words == words || read.words == some) return "";
  // It does not fit: the first entry that is no word of the builder's, or
  // else the first that differs from the builder's index of the kind the
  // index is (with stop words or without).
  std::vector<uint8_t> word(size_t(d.length) + 2, 0);  // 1 a word, 2 a stop word
  index_words::for_each_word_of_lines(d.image, 1, d.length + 1, [&](uint32_t pos, bool stop) { word[pos] = stop ? 2 : 1; });
  uint64_t stops_held = 0;
  for (uint32_t e = 1; e <= d.last_entry; ++e) {
    const uint8_t w = word[d.index[e]];
    if (w == 0) return fault(e, "is no word razerara-index indexes");
    stops_held += w == 2;
  }
  const uint64_t held = d.last_entry;
  // The builder's entries, at positions as the index holds them: a UTF-8
  // text read as it is is converted for it, its entries put back at their
  // places in the file.
  const EntryList built =
      d.unconverted_utf8
          ? built_entries(dictionary_of_text(std::string_view(d.chars() + 1, d.length), InputEncoding::Utf8, d.text_name),
                          stops_held > 0)
          : index_entries(d.image, d.length, stops_held > 0);
  for (uint32_t e = 1; e <= std::min<uint64_t>(held, built.size()); ++e) {
    if (d.index[e] != built[e - 1].pos) {
      return fault(e, "differs from the index razerara-index makes (which holds position " +
                          std::to_string(d.position_in_file(built[e - 1].pos)) + " there)");
    }
  }
  if (held < built.size()) {
    return fault(held + 1, "is missing: the index ends at entry " + std::to_string(held) + " of " +
                                std::to_string(built.size()));
  }
  if (held > built.size()) return fault(built.size() + 1, "is one more than razerara-index makes");
  return "";
}

// The index file as a whole: "" when its entries are to be checked against
// the text, else what does not fit ("fits" for no entries beside no text).
std::string check_index_file(const Dictionary& d, const std::string& file, Findings& out, Console& con) {
  switch (index_file_fault(d)) {
    case IndexFileFault::Empty:
      out.add({&file, 0, 0, true, "is empty, but the dictionary holds " + std::to_string(d.file_length()) + " bytes"}, con);
      return "empty";
    case IndexFileFault::OfAnotherText:
      out.add({&file, 0, 0, true, "entry 0 holds " + std::to_string(d.index[0]) + ", but the dictionary holds " +
                                     std::to_string(d.file_length()) +
                                     " bytes: the dictionary changed since the index was built; rebuild it with " +
                                     message::rebuild_command(d.text_name, d.index_name)},
              con);
      return "entry 0";
    case IndexFileFault::None:
      return d.index_entries == 0 ? "fits" : "";
  }
  return "";
}

}  // namespace

int check(const Dictionary& d, const CheckOptions& options, Console& con) {
  OutFile json;
  if (options.json && !json.open(OutputName("-"), Mode::Binary)) fail("cannot write standard output");
  Findings findings(d, options, json);
  // The index is checked against the text's words when its entry 0 fits.
  std::string index = "not checked";
  const bool index_entries = options.index && d.index_entries > 0 && index_file_fault(d) == IndexFileFault::None;
  // The text in parts at line starts, a few for each core.
  std::vector<TextPart> parts;
  for (std::string_view part : split_at_lines(std::string_view(d.chars() + 1, d.length), worker_count() * 4)) {
    parts.emplace_back().text = part;
  }
  run_in_turn(parts.size(), [&](size_t t) {
    scan_part(d, parts[t], options.text_name, options.text, options.max, index_entries);
  });
  uint64_t lines = 0;
  WordSum words, stop_words;
  for (TextPart& part : parts) {
    part.first_line = lines + 1;
    lines += part.lines;
    words.add(part.words);
    stop_words.add(part.stop_words);
  }
  if (options.text) {
    const auto repeats = repeated_lines(d, parts);
    // Each part's findings in turn, a line's own before its repeating; the
    // characters of a UTF-8 file that have no EUC-JP form before either.
    size_t r = 0, u = 0;
    const std::vector<euc_utf8::LineColumn> places = d.utf8 ? d.utf8->fault_places() : std::vector<euc_utf8::LineColumn>();
    auto repeats_before = [&](uint64_t line) {
      for (; u < places.size() && places[u].line <= line; ++u) {
        findings.add({&options.text_name, places[u].line, places[u].column, true, euc_utf8::fault_text(d.utf8->faults[u])},
                     con, true);
      }
      // A run of lines that repeat a run of lines (a block pasted again)
      // is one finding, said at its first line.
      while (r < repeats.size() && repeats[r].first < line) {
        const auto [first, of] = repeats[r];
        size_t more = 0;
        while (r + more + 1 < repeats.size() && repeats[r + more + 1].first == first + more + 1 &&
               repeats[r + more + 1].second == of + more + 1) {
          ++more;
        }
        std::string text = "repeats line " + std::to_string(of);
        if (more > 0) {
          text += "; lines " + std::to_string(first + 1) + " to " + std::to_string(first + more) + " repeat lines " +
                  std::to_string(of + 1) + " to " + std::to_string(of + more);
        }
        findings.add({&options.text_name, first, 1, false, std::move(text)}, con);
        r += more + 1;
      }
    };
    // Past --max the findings are counted, not said: the status and the
    // summary count every one.
    for (TextPart& part : parts) {
      auto say = [&](Finding&& f) {
        repeats_before(f.line);
        findings.add(f, con);
        return !findings.full();
      };
      if (part.more_findings) {
        // Made again, numbered in the text, and said as they are made.
        uint64_t n = part.first_line;
        for (size_t at = 0; at < part.text.size(); ++n) {
          size_t nl = part.text.find('\n', at);
          if (nl == part.text.npos) nl = part.text.size();
          check_line_of(d, part.text.substr(at, nl - at), n, options.text_name, say);
          at = nl + 1;
        }
      } else {
        for (Finding& f : part.findings) {
          f.line += part.first_line - 1;
          say(std::move(f));
        }
      }
      repeats_before(part.first_line + part.lines);
    }
    repeats_before(~uint64_t(0));
    if (d.utf8 && d.utf8->fault_count > places.size()) {
      findings.add({&options.text_name, 0, 0, true,
                    "holds " + std::to_string(d.utf8->fault_count - places.size()) +
                        " more characters with no EUC-JP form or bytes that are not UTF-8"},
                   con);
    }
    const std::string_view text(d.chars() + 1, d.length);
    if (!text.empty() && text.back() != '\n') {
      const size_t start = text.rfind('\n') + 1;  // npos + 1 is 0
      findings.add({&options.text_name, lines, text.size() - start + 1, false, "no newline at the end of the file"}, con);
    }
  }
  if (options.index) {
    std::string misfit = check_index_file(d, options.index_name, findings, con);
    if (misfit.empty()) misfit = check_entries(d, words, stop_words, options.index_name, findings, con);
    index = misfit.empty() || misfit == "fits" ? "fits" : "does not fit (" + misfit + ")";
  }
  if (options.json) json.close();
  auto count = [](uint64_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
  con.err(options.text_name + ": " + (options.text ? count(findings.errors(), "error") + ", " +
                                                          count(findings.warnings(), "warning")
                                                    : std::string("not checked")) +
          "; " + options.index_name + ": " + index + "\n");
  return findings.errors() + findings.index_errors() > 0 ? 1 : 0;
}

std::vector<LineError> errors_of_line(std::string_view line) {
  std::vector<LineError> errors;
  const std::string file;
  auto keep = [&](Finding&& f) {
    if (f.error) errors.push_back({f.column, std::move(f.text)});
    return true;
  };
  check_line(line, 1, file, keep);
  return errors;
}
