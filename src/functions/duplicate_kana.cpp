// Key h: the entries that share a kana headword or reading, into nomik.duh.
#include <algorithm>
#include <optional>
#include <string_view>

#include "src/dict/dictionary_line.h"
#include "src/dict/index_file.h"
#include "src/dict/index_walk.h"
#include "src/dict/lines.h"
#include "src/dict/utf8_lines.h"
#include "src/functions/duplicate_line.h"
#include "src/functions/functions.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/utf8_writer.h"

namespace {

// Key h's rule of a kana word (dictionary_line.h); in a UTF-8 dictionary
// read as it is, the kana told by its EUC-JP.
bool qualifies(const Dictionary& d, uint32_t pos) {
  if (d.unconverted_utf8) {
    const uint8_t before = d.image[pos - 1];
    return (before == '\n' || before == uint8_t(dictionary_line::kReadingOpen)) && utf8_kana_start(d.image + pos);
  }
  return dictionary_line::is_duplicate_kana_entry(d.image[pos - 1], d.image[pos]);
}
std::string_view word_at(const Dictionary& d, uint32_t pos) { return dictionary_line::duplicate_kana_word(d.line_from(pos)); }

// A qualifying entry as the walk keeps it: its line, its word and the
// word's hash.
struct KanaWord {
  LineRef line;
  uint32_t pos;
  uint32_t word_len;
  uint64_t word_hash;
};

KanaWord kana_word_at(const Dictionary& d, uint32_t pos) {
  const LineRef line = line_ref_at(d, d.line_start_of(pos));
  const std::string_view word = word_at(d, pos);
  WordHash h;
  h.add(word);
  return {line, pos, uint32_t(word.size()), h.h};
}

std::string_view word_of(const Dictionary& d, const KanaWord& w) { return std::string_view(d.chars() + w.pos, w.word_len); }

// Words are compared whole only where their sizes and hashes agree.
bool same_word(const Dictionary& d, const KanaWord& a, const KanaWord& b) {
  return a.word_len == b.word_len && a.word_hash == b.word_hash && word_of(d, a) == word_of(d, b);
}

// The list pairs the first entry of a run of equal words with each later
// one, so each entry is compared only with the one before it. A share of
// the walk knows every run that begins inside it; the entries up to its
// first change of word (its lead, all of one word) may continue a run of
// earlier shares, which the calling thread decides with one comparison.
// Their lines are written in the share already, for the pairs to be made
// there; the pairs after them are written whole.
struct KanaShare {
  KanaWord lead_first{};     // the lead's first entry
  TextShare lead;            // the line of each lead entry
  std::vector<size_t> ends;  // where each of them ends
  bool changed = false;      // a word differed from the one before it
  KanaWord run_first{};      // after that, the first entry of the current run
  KanaWord prev{};           // the share's last entry
  TextShare text;            // the pairs after the first change
  uint64_t read = 0;         // entries that qualify

  void clear() {
    lead.clear();
    ends.clear();
    changed = false;
    read = 0;
    text.clear();
  }
  size_t bytes() const { return text.bytes() + lead.bytes() + ends.size() * sizeof(size_t); }
  std::string_view lead_line(size_t k) const {
    const size_t from = k == 0 ? 0 : ends[k - 1];
    return std::string_view(lead.data() + from, ends[k] - from);
  }
};

// The line of an entry in the list, to the file or to a share.
template <class Out>
void write_entry(const Dictionary& d, Out& out, const KanaWord& w, const Numbering& number) {
  write_line_with_position(out, text_of(d, w.line), number(w.pos), d.unconverted_utf8);
}

// The first entry of a run and a later one.
template <class Out>
void write_pair(const Dictionary& d, Out& out, const KanaWord& first, const KanaWord& w, const Numbering& number) {
  write_entry(d, out, first, number);
  write_entry(d, out, w, number);
}

}  // namespace

void duplicate_kana(const Dictionary& d, const DuplicateKanaOptions& options, Console& con) {
  // A UTF-8 dictionary read as it is is written as it is.
  OutFile out;
  open_duplicate_list(out, written_as_read(options.output, d),
                      "\n Duplicate kana entry generation on file: " + message::shown(options.output.name) +
                          " (may take a while ....)\n",
                      message::cannot_open_duplicate_kana, con);
  const Numbering number(d, options.line_numbers);
  auto scan = [&](uint32_t pos, KanaShare& share, uint32_t) -> int {
    if (!qualifies(d, pos)) return kEntryPassedOver;
    ++share.read;
    const KanaWord w = kana_word_at(d, pos);
    if (!share.changed) {
      if (share.ends.empty() || same_word(d, w, share.prev)) {
        if (share.ends.empty()) share.lead_first = w;
        write_entry(d, share.lead, w, number);
        share.ends.push_back(share.lead.bytes());
      } else {
        share.changed = true;
        share.run_first = w;
      }
    } else if (same_word(d, w, share.prev)) {
      write_pair(d, share.text, share.run_first, w, number);
    } else {
      share.run_first = w;
    }
    share.prev = w;
    return kEntryRead;
  };
  bool have_last = false;
  KanaWord last{};  // the first entry of the current run
  TextShare last_line;  // the line of the run's first entry, written again and again
  uint64_t read = 0;
  auto put = [&](const char* p, size_t n) { out.write_plain(p, n); };
  auto take = [&](const KanaShare& share, bool) {
    read += share.read;
    if (!share.ends.empty()) {
      size_t k = 0;
      if (!have_last || !same_word(d, share.lead_first, last)) {
        // The lead begins a run of its own.
        have_last = true;
        last = share.lead_first;
        last_line.clear();
        const std::string_view first = share.lead_line(0);
        char* o = last_line.reserve(first.size());
        last_line.commit(std::copy(first.begin(), first.end(), o));
        k = 1;
      } else if (last_line.bytes() == 0) {
        write_entry(d, last_line, last, number);
      }
      for (; k < share.ends.size(); ++k) {
        put(last_line.data(), last_line.bytes());
        const std::string_view line = share.lead_line(k);
        put(line.data(), line.size());
      }
    }
    if (share.changed) {
      put(share.text.data(), share.text.bytes());
      last = share.run_first;
      last_line.clear();
    }
  };
  count_of_a_kind_to_come(d);
  walk_in_rounds<KanaShare>(d, 1, scan, take);
  // Every kana headword and reading, once: else the index does not fit
  // the text.
  check_count_of_a_kind(d, read, count_indexed_starts(d).kana, "kana headwords and readings");
  out.close();
}
