// merge-file: a three-way merge of dictionaries by entry, as git's merge
// driver. Each key's lines are taken from the side that changed them; two
// sides that changed one key differently leave that key's lines between
// conflict markers.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/dict/entry_line.h"
#include "src/functions/entries.h"
#include "src/functions/functions.h"
#include "src/sys/utf8_writer.h"

namespace {

// The texts of one key's lines in one version, in order.
using Lines = std::vector<std::string_view>;

struct KeyVersions {
  Lines base, ours, theirs;
  bool in_ours = false, in_theirs = false;
  bool done = false;
};

}  // namespace

int merge_three(const Dictionary& base_d, const Dictionary& ours_d, const Dictionary& theirs_d, OutFile& out) {
  const EntryLines base(base_d), ours(ours_d), theirs(theirs_d);
  std::unordered_map<std::string_view, KeyVersions> keys;
  for (size_t i = 0; i < base.size(); ++i) keys[base.key(i)].base.push_back(base.text(i));
  for (size_t i = 0; i < ours.size(); ++i) {
    KeyVersions& k = keys[ours.key(i)];
    k.ours.push_back(ours.text(i));
    k.in_ours = true;
  }
  for (size_t i = 0; i < theirs.size(); ++i) {
    KeyVersions& k = keys[theirs.key(i)];
    k.theirs.push_back(theirs.text(i));
    k.in_theirs = true;
  }
  // Lines in OURS's line ends.
  const bool crlf = ours.size() > 0 && ours_d.image[ours[0].pos + ours[0].len] == '\r';
  const std::string eol = crlf ? "\r\n" : "\n";
  uint64_t conflicts = 0;
  auto put = [&](std::string_view text) {
    out.write_plain(text.data(), text.size());
    // A text that ends in a carriage return keeps it before an LF.
    if (!crlf && !text.empty() && text.back() == '\r') out.write_plain("\r", 1);
    out.write_plain(eol.data(), eol.size());
  };
  // A key's lines as the merge takes them, once, at the first of its lines.
  auto resolve = [&](std::string_view key) {
    KeyVersions& k = keys[key];
    if (k.done) return;
    k.done = true;
    const Lines* take = nullptr;
    if (k.ours == k.theirs || k.theirs == k.base) {
      take = &k.ours;
    } else if (k.ours == k.base) {
      take = &k.theirs;
    }
    if (take) {
      for (std::string_view t : *take) put(t);
      return;
    }
    ++conflicts;
    put("<<<<<<< ours");
    for (std::string_view t : k.ours) put(t);
    put("=======");
    for (std::string_view t : k.theirs) put(t);
    put(">>>>>>> theirs");
  };
  // OURS's order; the keys THEIRS holds and OURS does not come after the
  // key that stands before them in THEIRS (the first, at the start).
  std::unordered_map<std::string_view, std::vector<std::string_view>> after;
  std::vector<std::string_view> at_start;
  std::string_view last_shared;
  bool any_shared = false;
  for (size_t i = 0; i < theirs.size(); ++i) {
    const std::string_view key = theirs.key(i);
    if (keys[key].in_ours) {
      last_shared = key;
      any_shared = true;
      continue;
    }
    std::vector<std::string_view>& list = any_shared ? after[last_shared] : at_start;
    if (list.empty() || list.back() != key) list.push_back(key);
  }
  for (std::string_view key : at_start) resolve(key);
  for (size_t i = 0; i < ours.size(); ++i) {
    const std::string_view key = ours.key(i);
    const bool first = !keys[key].done;
    resolve(key);
    if (!first) continue;
    const auto a = after.find(key);
    if (a != after.end()) {
      for (std::string_view k : a->second) resolve(k);
    }
  }
  // What neither placed: THEIRS's keys after keys OURS does not hold.
  for (size_t i = 0; i < theirs.size(); ++i) resolve(theirs.key(i));
  // The keys OURS deleted that THEIRS changed are conflicts too; those both
  // left out (or only BASE holds) are gone.
  for (size_t i = 0; i < base.size(); ++i) {
    KeyVersions& k = keys[base.key(i)];
    if (!k.done && !k.in_ours && !k.in_theirs) k.done = true;
  }
  return conflicts > 0 ? 1 : 0;
}
