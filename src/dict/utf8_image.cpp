// UTF-8 dictionaries and wnndicts made EUC-JP on the cores, in two passes:
// the first counts each part's EUC-JP bytes and finds the faults, the
// second writes each part where it belongs.
#include "src/dict/utf8_image.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#include "src/dict/image.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"

namespace {

using euc_utf8::Fault;
using euc_utf8::Tables;
using euc_utf8::Utf8Char;

constexpr size_t kKeptFaults = 4096;  // for each part

// A part of the file: bytes from .. to - 1, ending at a newline or the end.
struct Part {
  size_t from = 0, to = 0;
  size_t euc_bytes = 0, euc_at = 0;  // its EUC-JP: how long, and where in the text
  std::vector<Fault> faults;
  uint64_t fault_count = 0;
  uint64_t aliases = 0;  // characters of a form that Windows programs write
};

// The code points of the forms Windows programs write, one bit each.
struct AliasBits {
  uint64_t bits[0x10000 / 64] = {};
  constexpr AliasBits() {
    for (const euc_utf8::Alias& a : euc_utf8::kAliases) bits[a.code_point / 64] |= uint64_t(1) << (a.code_point % 64);
  }
  bool has(uint32_t cp) const { return (bits[cp / 64] >> (cp % 64)) & 1; }
};
constexpr AliasBits kAliasBits;
// Kana and kanji lie between the aliases' code points.
inline bool is_alias(uint32_t cp) { return cp < 0x10000 && (cp < 0x3000 || cp >= 0xFF00) && kAliasBits.has(cp); }

// The first pass over a part: its EUC-JP length, its faults and its
// aliases.
void count_part(const Tables& t, const uint8_t* file, Part& part, size_t keep) {
  struct Counter {
    Part& part;
    size_t keep, euc = 0;
    void ascii(size_t, size_t len) { euc += len; }
    void character(size_t at, const Utf8Char& ch, uint32_t v) {
      if (v == 0 && part.fault_count++ < keep) part.faults.push_back({part.from + at, ch.code_point, ch.malformed});
      part.aliases += !ch.malformed && is_alias(ch.code_point);
      euc += euc_utf8::euc_bytes(v);
    }
  } c{part, keep};
  euc_utf8::each_character(t, file + part.from, part.to - part.from, c);
  part.euc_bytes = c.euc;
}

// One side of the position map as a part writes it: for each character,
// which bytes begin one, and how many bytes of the other side each byte
// stands for (its weight: 0, 1 or 2; a character's weights add up to the
// length of its other side). A block that the part shares with the next or
// the one before is written with atomic ORs; `before` of a block is written
// by the part that holds its first byte.
class SideWriter {
 public:
  SideWriter(Utf8Source::Block* blocks, size_t from, size_t to) : blocks_(blocks), from_(from), to_(to) {}
  ~SideWriter() { flush(); }

  // A character of n bytes at `at`, whose other side is m bytes at `other`.
  void add(size_t at, unsigned n, size_t other, unsigned m) {
    const size_t off = at % kMapBlock;
    if (at / kMapBlock == block_ && off != 0 && off + n <= kMapBlock && m <= 2 * n) {
      // Inside the block being filled, past its first byte: its bits at once.
      starts_ |= uint64_t(1) << off;
      if (m > n) {
        ones_ |= ((uint64_t(1) << n) - 1) << off;
        twos_ |= ((uint64_t(1) << (m - n)) - 1) << off;
      } else {
        ones_ |= ((uint64_t(1) << m) - 1) << off;
      }
      return;
    }
    size_t sum = other;
    for (unsigned k = 0; k < n; ++k) {
      // m spread over n bytes, none more than 2: the first m - n get 2.
      const unsigned w = m > n ? (k < m - n ? 2u : 1u) : (k < m ? 1u : 0u);
      const size_t q = at + k;
      at_block(q, sum);
      const uint64_t bit = uint64_t(1) << (q % kMapBlock);
      if (k == 0) starts_ |= bit;
      if (w >= 1) ones_ |= bit;
      if (w == 2) twos_ |= bit;
      sum += w;
    }
  }
  // n characters of ASCII at `at`, one byte each on both sides.
  void add_ascii(size_t at, size_t other, size_t n) {
    while (n > 0) {
      at_block(at, other);
      const size_t bit = at % kMapBlock, k = std::min(n, kMapBlock - bit);
      const uint64_t bits = (k == 64 ? ~uint64_t(0) : (uint64_t(1) << k) - 1) << bit;
      starts_ |= bits;
      ones_ |= bits;
      at += k, other += k, n -= k;
    }
  }

 private:
  // Byte q of the side, whose bytes before weigh `sum`, in the block now
  // being filled.
  void at_block(size_t q, size_t sum) {
    const size_t b = q / kMapBlock;
    if (b != block_) {
      flush();
      block_ = b;
    }
    if (q % kMapBlock == 0) blocks_[b].before = uint32_t(sum);
  }
  void flush() {
    if (block_ == ~size_t(0)) return;
    Utf8Source::Block& b = blocks_[block_];
    const size_t start = block_ * kMapBlock;
    if (start < from_ || start + kMapBlock > to_) {
      std::atomic_ref<uint64_t>(b.starts).fetch_or(starts_, std::memory_order_relaxed);
      std::atomic_ref<uint64_t>(b.ones).fetch_or(ones_, std::memory_order_relaxed);
      std::atomic_ref<uint64_t>(b.twos).fetch_or(twos_, std::memory_order_relaxed);
    } else {
      b.starts = starts_, b.ones = ones_, b.twos = twos_;
    }
    starts_ = ones_ = twos_ = 0;
  }

  Utf8Source::Block* blocks_;
  size_t from_, to_;  // the part's bytes of this side
  size_t block_ = ~size_t(0);
  uint64_t starts_ = 0, ones_ = 0, twos_ = 0;
};

// The second pass: the part's EUC-JP written at text + part.euc_at, and,
// when asked, its share of the position map both ways.
void convert_part(const Tables& t, const uint8_t* file, const Part& part, uint8_t* text, Utf8Source::Block* file_map,
                  Utf8Source::Block* text_map) {
  // The walk's offsets are the part's; the map's, the file's and the text's.
  struct Converter {
    const uint8_t* bytes;  // the part's
    size_t from;           // its offset in the file
    uint8_t* text;
    uint8_t* o;
    std::optional<SideWriter> to_text, to_file;
    void ascii(size_t at, size_t len) {
      memcpy(o, bytes + at, len);
      if (to_text) {
        const size_t x = size_t(o - text);
        to_text->add_ascii(from + at, x, len);
        to_file->add_ascii(x, from + at, len);
      }
      o += len;
    }
    // Exactly the character's bytes: the next part's are written meanwhile.
    void character(size_t at, const Utf8Char& ch, uint32_t v) {
      if (to_text) {
        const size_t x = size_t(o - text);
        to_text->add(from + at, ch.bytes, x, euc_utf8::euc_bytes(v));
        to_file->add(x, euc_utf8::euc_bytes(v), from + at, ch.bytes);
      }
      o = euc_utf8::put_euc(o, v);
    }
  } c{file + part.from, part.from, text, text + part.euc_at, {}, {}};
  if (file_map) {
    c.to_text.emplace(file_map, part.from, part.to);
    c.to_file.emplace(text_map, part.euc_at, part.euc_at + part.euc_bytes);
  }
  euc_utf8::each_character(t, c.bytes, part.to - part.from, c);
}

// The parts of the text from `start` on, a few for each core.
std::vector<Part> parts_of(std::string_view file, size_t start) {
  std::vector<Part> parts;
  for (std::string_view p : split_at_lines(file.substr(start), worker_count() * 4)) {
    Part& part = parts.emplace_back();
    part.from = size_t(p.data() - file.data());
    part.to = part.from + p.size();
  }
  if (parts.empty()) {
    Part& part = parts.emplace_back();
    part.from = part.to = start;
  }
  return parts;
}

// Counts the parts on the cores and places them one after another; fails
// at the first fault unless `keep_faults`. Returns the EUC-JP length.
size_t count_parts(const Tables& t, std::string_view file, std::vector<Part>& parts, bool keep_faults,
                   const std::string& name) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
  run_in_turn(parts.size(), [&](size_t k) { count_part(t, bytes, parts[k], keep_faults ? kKeptFaults : 1); });
  size_t at = 0;
  for (Part& part : parts) {
    if (!keep_faults && part.fault_count > 0) {
      const Fault& f = part.faults.front();
      const euc_utf8::LineColumn lc = euc_utf8::line_column(file, f.at);
      fail(message::where_in(name, lc.line, lc.column) + euc_utf8::fault_text(f));
    }
    part.euc_at = at;
    at += part.euc_bytes;
  }
  return at;
}

}  // namespace

// The one maker of a Utf8Source's insides.
struct Utf8Conversion {
  static std::shared_ptr<const Utf8Source> run(HeldImage held, const std::string& name, bool keep_faults);
};

std::shared_ptr<const Utf8Source> convert_utf8_image(HeldImage held, const std::string& name, bool keep_faults) {
  return Utf8Conversion::run(held, name, keep_faults);
}

std::shared_ptr<const Utf8Source> Utf8Conversion::run(HeldImage held, const std::string& name, bool keep_faults) {
  const Tables& t = euc_utf8::tables();
  auto src = std::make_shared<Utf8Source>();
  src->file_ = std::string_view(reinterpret_cast<const char*>(held.image) + 1, held.length);
  src->file_block_ = std::move(held.block);
  const std::string_view file = src->file_;
  src->text_start_ = euc_utf8::mark_length(file);
  std::vector<Part> parts = parts_of(file, src->text_start_);
  const size_t length = count_parts(t, file, parts, keep_faults, name);
  if (length > kLongestText) fail(message::dictionary_too_large);
  // The map both ways: a block for each 64 bytes of the file and of the
  // text, one more at each end.
  src->file_blocks_ = file.size() / kMapBlock + 1;
  src->text_blocks_ = length / kMapBlock + 1;
  if (!src->file_map_block_.allocate(src->file_blocks_ * sizeof(Utf8Source::Block)) ||
      !src->text_map_block_.allocate(src->text_blocks_ * sizeof(Utf8Source::Block))) {
    fail(message::no_memory_for_dictionary);
  }
  src->file_map_ = static_cast<Utf8Source::Block*>(src->file_map_block_.data());
  src->text_map_ = static_cast<Utf8Source::Block*>(src->text_map_block_.data());
  ZeroBlock image;
  if (!image.allocate(image_size(length))) fail(message::no_memory_for_dictionary);
  uint8_t* img = static_cast<uint8_t*>(image.data());
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
  run_in_turn(parts.size(), [&](size_t k) {
    convert_part(t, bytes, parts[k], img + 1, src->file_map_, src->text_map_);
  });
  frame_image(img, length);
  for (Part& part : parts) {
    src->fault_count += part.fault_count;
    src->faults.insert(src->faults.end(), part.faults.begin(), part.faults.end());
  }
  src->text_length_ = uint32_t(length);
  held.block = std::move(image);
  held.image = img;
  held.length = uint32_t(length);
  return src;
}

std::optional<size_t> euc_length_of_text_read_as_it_is(std::string_view text) {
  if (euc_utf8::mark_length(text) > 0) return std::nullopt;
  const Tables& t = euc_utf8::tables();
  std::vector<Part> parts = parts_of(text, 0);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  run_in_turn(parts.size(), [&](size_t k) { count_part(t, bytes, parts[k], 0); });
  size_t length = 0;
  for (const Part& part : parts) {
    if (part.fault_count > 0 || part.aliases > 0) return std::nullopt;
    length += part.euc_bytes;
  }
  return length;
}

std::string euc_of_utf8_text(std::string_view text, const std::string& name) {
  const Tables& t = euc_utf8::tables();
  std::vector<Part> parts = parts_of(text, euc_utf8::mark_length(text));
  const size_t length = count_parts(t, text, parts, false, name);
  std::string out(length, '\0');
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  run_in_turn(parts.size(), [&](size_t k) {
    convert_part(t, bytes, parts[k], reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr);
  });
  return out;
}

namespace {

// The bits set, without the processor's own count (not every x86-64 has it).
inline unsigned ones_in(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return unsigned((x * 0x0101010101010101ull) >> 56);
}

// The weight of the bytes before the one at q (of block b), and whether a
// character begins there.
inline uint32_t weight_before(const Utf8Source::Block& b, size_t q, bool& starts) {
  const unsigned i = unsigned(q % kMapBlock);
  const uint64_t below = (uint64_t(1) << i) - 1;
  starts = (b.starts >> i) & 1;
  return b.before + ones_in(b.ones & below) + ones_in(b.twos & below);
}

}  // namespace

uint32_t Utf8Source::image_position(uint32_t file_pos) const {
  if (file_pos == 0) return 0;
  const size_t off = file_pos - 1;
  if (off < text_start_ || off >= file_.size()) return 0;
  bool starts = false;
  const uint32_t at = weight_before(file_map_[off / kMapBlock], off, starts);
  return starts ? at + 1 : 0;  // none inside a character
}

uint32_t Utf8Source::file_position(uint32_t image_pos) const {
  const size_t at = size_t(image_pos) - 1;
  if (image_pos == 0 || at >= text_length_) return file_length() + 1;
  bool starts = false;
  return weight_before(text_map_[at / kMapBlock], at, starts) + 1;
}

uint64_t Utf8Source::column_of(uint32_t image_pos, uint32_t line_start) const {
  // The first line begins after a byte order mark.
  const uint64_t start = std::max<uint64_t>(file_position(line_start), text_start_ + 1);
  return file_position(image_pos) - start + 1;
}

std::vector<euc_utf8::LineColumn> Utf8Source::fault_places() const {
  std::vector<euc_utf8::LineColumn> places;
  size_t at = 0, line_start = text_start_;
  uint64_t line = 1;
  for (const Fault& f : faults) {
    for (const char* nl; at < f.at && (nl = static_cast<const char*>(memchr(file_.data() + at, '\n', f.at - at)));) {
      ++line;
      at = line_start = size_t(nl - file_.data()) + 1;
    }
    at = f.at;
    places.push_back({line, uint64_t(f.at - line_start) + 1});
  }
  return places;
}

namespace {

// Maps n positions, each `stride` words after the one before, one side's
// block asked for kAhead positions before it is read.
template <class One>
void map_positions(const Utf8Source::Block* blocks, size_t count, const uint32_t* pos, uint32_t* to, size_t n,
                   size_t stride, One&& one) {
  constexpr size_t kAhead = 16;
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n && pos[(k + kAhead) * stride] > 0) {
      __builtin_prefetch(&blocks[std::min<size_t>((pos[(k + kAhead) * stride] - 1) / kMapBlock, count - 1)]);
    }
    to[k * stride] = one(pos[k * stride]);
  }
}

}  // namespace

void Utf8Source::image_positions(const uint32_t* pos, uint32_t* to, size_t n) const {
  map_positions(file_map_, file_blocks_, pos, to, n, 1, [&](uint32_t p) { return image_position(p); });
}

void Utf8Source::file_positions(uint32_t* pos, size_t n, size_t stride) const {
  map_positions(text_map_, text_blocks_, pos, pos, n, stride, [&](uint32_t p) { return file_position(p); });
}
