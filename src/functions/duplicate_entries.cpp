// Key d: neighbouring headword lines with the same key, into nomik.dup.
#include <string_view>

#include "src/dict/index_walk.h"
#include "src/dict/lines.h"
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

Key key_of(std::string_view line) {
  size_t from = line.find_first_not_of(']');
  if (from == line.npos) return {std::string_view(), true};
  size_t to = line.find(']', from);
  if (to == line.npos) return {line.substr(from), true};
  return {line.substr(from, to - from), false};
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

// A headword line with the hash of its key.
struct Headword {
  LineRef line;
  uint64_t key_hash;
  uint32_t key_size;
};

Headword headword_at(const Dictionary& d, uint32_t pos) {
  const LineRef line = line_ref_at(d, pos);
  const Key key = key_of(text_of(d, line));
  WordHash h;
  h.add(key.text);
  if (key.at_sign) h.add('@');
  return {line, h.h, uint32_t(key.size())};
}

// Keys are compared whole only where their sizes and hashes agree.
bool same_key(const Dictionary& d, const Headword& a, const Headword& b) {
  return a.key_size == b.key_size && a.key_hash == b.key_hash && key_of(text_of(d, a.line)) == key_of(text_of(d, b.line));
}

// A worker's share of the list. Each headword line is compared with the
// headword line before it in index order; for the share's first one that
// line lies in an earlier share, so the comparison is left to the taking.
struct DuplicateShare : TextShare {
  bool any = false;  // a headword line was met
  Headword first{}, last{};
  void clear() {
    TextShare::clear();
    any = false;
  }
};

}  // namespace

void duplicate_entries(const Dictionary& d, const DuplicateOptions& options, Console& con) {
  OutFile out;
  open_duplicate_list(out, options.output,
                      "\n Duplicate entry generation on file: nomik.dup (may take a while ....)\n",
                      message::cannot_open_duplicates, con);
  const Numbering number(d, options.line_numbers);
  auto write_pair = [&](auto& to, const Headword& a, const Headword& b) {
    write_line_with_position(to, text_of(d, a.line), number(a.line.pos));
    write_line_with_position(to, text_of(d, b.line), number(b.line.pos));
  };
  auto scan = [&](uint32_t pos, DuplicateShare& share) {
    if (!d.at_line_start(pos)) return true;
    const Headword hw = headword_at(d, pos);
    if (!share.any) {
      share.any = true;
      share.first = hw;
    } else if (same_key(d, hw, share.last)) {
      write_pair(share, share.last, hw);
    }
    share.last = hw;
    return true;
  };
  bool have_last = false;  // the walk's first headword line has no previous one
  Headword last{};
  auto take = [&](const DuplicateShare& share) {
    if (!share.any) return;
    if (have_last && same_key(d, share.first, last)) write_pair(out, last, share.first);
    out.write_plain(share.data(), share.bytes());
    have_last = true;
    last = share.last;
  };
  walk_in_rounds<DuplicateShare>(d, 1, scan, take);
  out.close();
}
