// UTF-8 dictionaries and wnndicts made EUC-JP on the cores, in two passes:
// the first counts each part's EUC-JP bytes and finds the faults, the
// second writes each part where it belongs.
#include "src/dict/utf8_image.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "src/dict/dictionary.h"
#include "src/dict/image.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"

namespace {

using euc_utf8::Fault;
using euc_utf8::Tables;
using euc_utf8::Utf8Char;

constexpr size_t kBlock = 64;         // bytes of the file for each entry of the position map
constexpr size_t kKeptFaults = 4096;  // for each part

// The bytes of the EUC-JP character that begins with c (an image holds
// only whole ones).
inline unsigned euc_length(uint8_t c) { return c == 0x8F ? 3u : c == 0x8E || (c >= 0xA1 && c <= 0xFE) ? 2u : 1u; }

inline bool ascii8(const uint8_t* p) {
  uint64_t w;
  memcpy(&w, p, 8);
  return (w & 0x8080808080808080ull) == 0;
}

// The EUC-JP of a character, packed, or 0 for a fault.
inline uint32_t euc_of(const Tables& t, const Utf8Char& ch) {
  return !ch.malformed && ch.code_point < 0x10000 ? t.from_unicode[ch.code_point] : 0;
}

// A part of the file: bytes from .. to - 1, ending at a newline or the end.
struct Part {
  size_t from = 0, to = 0;
  size_t euc_bytes = 0, euc_at = 0;  // its EUC-JP: how long, and where in the text
  size_t first_block = 0, end_block = 0;  // the map's entries whose character lies in it
  std::vector<Fault> faults;
  uint64_t fault_count = 0;
};

// The first pass over a part: its EUC-JP length and its faults.
void count_part(const Tables& t, const uint8_t* file, Part& part, size_t keep) {
  size_t i = part.from, e = 0;
  const size_t n = part.to;
  while (i < n) {
    while (i + 8 <= n && ascii8(file + i)) i += 8, e += 8;
    if (i >= n) break;
    if (file[i] < 0x80) {
      ++i, ++e;
      continue;
    }
    const Utf8Char ch = euc_utf8::decode_utf8(file + i, n - i);
    const uint32_t v = euc_of(t, ch);
    if (v == 0) {
      if (part.fault_count++ < keep) part.faults.push_back({i, ch.code_point, ch.malformed});
      e += 2;  // the geta mark
    } else {
      e += euc_utf8::packed_length(v);
    }
    i += ch.bytes;
  }
  part.euc_bytes = e;
}

// The second pass: the part's EUC-JP written at text + part.euc_at, and,
// when asked, its entries of the position map.
void convert_part(const Tables& t, const uint8_t* file, const Part& part, uint8_t* text, uint32_t* block_text,
                  uint8_t* block_skip) {
  size_t i = part.from, next = part.first_block;
  const size_t n = part.to;
  uint8_t* o = text + part.euc_at;
  // The entries whose first character begins at `at` (at its EUC-JP `o`).
  auto place = [&](size_t at) {
    for (; next < part.end_block && next * kBlock <= at; ++next) {
      block_text[next] = uint32_t(o - text);
      block_skip[next] = uint8_t(at - next * kBlock);
    }
  };
  while (i < n) {
    while (i + 8 <= n && ascii8(file + i)) {
      if (block_text) {
        place(i);  // those before, which a character ending here began
        for (; next < part.end_block && next * kBlock < i + 8; ++next) {
          block_text[next] = uint32_t(o - text + (next * kBlock - i));
          block_skip[next] = 0;
        }
      }
      memcpy(o, file + i, 8);
      i += 8, o += 8;
    }
    if (i >= n) break;
    if (block_text) place(i);
    if (file[i] < 0x80) {
      *o++ = file[i++];
      continue;
    }
    const Utf8Char ch = euc_utf8::decode_utf8(file + i, n - i);
    const uint32_t v = euc_of(t, ch);
    // Exactly the character's bytes: the next part's are written meanwhile.
    switch (v == 0 ? 0 : euc_utf8::packed_length(v)) {
      case 0:
        *o++ = 0xA2, *o++ = 0xAE;  // 〓
        break;
      case 1:
        *o++ = uint8_t(v);
        break;
      case 2:
        *o++ = uint8_t(v), *o++ = uint8_t(v >> 8);
        break;
      default:
        *o++ = uint8_t(v), *o++ = uint8_t(v >> 8), *o++ = uint8_t(v >> 16);
        break;
    }
    i += ch.bytes;
  }
  // Entries that begin inside the part's last character, or at the end of
  // the file, have the next character: the next part's first.
  if (block_text) {
    for (; next < part.end_block; ++next) {
      block_text[next] = uint32_t(o - text);
      block_skip[next] = uint8_t(n - next * kBlock);
    }
  }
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

void convert_utf8_image(Dictionary& d, bool keep_faults) {
  const Tables& t = euc_utf8::tables();
  auto src = std::make_shared<Utf8Source>();
  src->file_ = std::string_view(d.chars() + 1, d.length);
  src->file_block_ = std::move(d.image_block);
  const std::string_view file = src->file_;
  src->text_start_ = file.substr(0, euc_utf8::kByteOrderMark.size()) == euc_utf8::kByteOrderMark
                         ? euc_utf8::kByteOrderMark.size()
                         : 0;
  std::vector<Part> parts = parts_of(file, src->text_start_);
  const size_t length = count_parts(t, file, parts, keep_faults, d.text_name);
  if (length > kLongestText) fail(message::dictionary_too_large);
  // The map's entries: those of the blocks that begin in each part (the
  // first part's from the file's start), one more at the end.
  const size_t blocks = file.size() / kBlock + 1;
  for (size_t k = 0; k < parts.size(); ++k) {
    parts[k].first_block = k == 0 ? 0 : (parts[k].from + kBlock - 1) / kBlock;
    parts[k].end_block = k + 1 < parts.size() ? (parts[k].to + kBlock - 1) / kBlock : blocks;
  }
  src->block_text_.assign(blocks, 0);
  src->block_skip_.assign(blocks, 0);
  ZeroBlock image;
  if (!image.allocate(image_size(length))) fail(message::no_memory_for_dictionary);
  uint8_t* img = static_cast<uint8_t*>(image.data());
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
  run_in_turn(parts.size(), [&](size_t k) {
    convert_part(t, bytes, parts[k], img + 1, src->block_text_.data(), src->block_skip_.data());
  });
  frame_image(img, length);
  for (Part& part : parts) {
    src->fault_count += part.fault_count;
    src->faults.insert(src->faults.end(), part.faults.begin(), part.faults.end());
  }
  src->text_ = img + 1;
  src->text_length_ = uint32_t(length);
  d.image_block = std::move(image);
  d.image = img;
  d.length = uint32_t(length);
  d.utf8 = std::move(src);
}

std::string euc_of_utf8_text(std::string_view text, const std::string& name) {
  const Tables& t = euc_utf8::tables();
  const size_t start = text.substr(0, euc_utf8::kByteOrderMark.size()) == euc_utf8::kByteOrderMark
                           ? euc_utf8::kByteOrderMark.size()
                           : 0;
  std::vector<Part> parts = parts_of(text, start);
  const size_t length = count_parts(t, text, parts, false, name);
  std::string out(length, '\0');
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  run_in_turn(parts.size(), [&](size_t k) {
    convert_part(t, bytes, parts[k], reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr);
  });
  return out;
}

uint32_t Utf8Source::image_position(uint32_t file_pos) const {
  if (file_pos == 0) return 0;
  const size_t off = file_pos - 1;
  if (off < text_start_ || off >= file_.size()) return 0;
  const size_t b = off / kBlock;
  size_t u = b * kBlock + block_skip_[b];
  uint32_t e = block_text_[b];
  if (off < u) return 0;  // inside a character
  const uint8_t* f = reinterpret_cast<const uint8_t*>(file_.data());
  while (u < off) {
    u += euc_utf8::decode_utf8(f + u, file_.size() - u).bytes;
    e += euc_length(text_[e]);
  }
  return u == off ? e + 1 : 0;
}

uint32_t Utf8Source::file_position(uint32_t image_pos) const {
  const uint32_t e = image_pos - 1;
  if (image_pos == 0 || e >= text_length_) return file_length() + 1;
  const size_t b = size_t(std::upper_bound(block_text_.begin(), block_text_.end(), e) - block_text_.begin()) - 1;
  size_t u = b * kBlock + block_skip_[b];
  uint32_t x = block_text_[b];
  const uint8_t* f = reinterpret_cast<const uint8_t*>(file_.data());
  while (x < e) {
    u += euc_utf8::decode_utf8(f + u, file_.size() - u).bytes;
    x += euc_length(text_[x]);
  }
  return uint32_t(u + 1);
}

euc_utf8::LineColumn Utf8Source::line_column_at(size_t file_offset) const {
  return euc_utf8::line_column(file_, file_offset);
}

euc_utf8::LineColumn Utf8Source::line_column_of(uint32_t image_pos) const {
  return line_column_at(file_position(image_pos) - 1);
}
