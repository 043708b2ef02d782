// Key m: the merge of the kana entries with wnndict into mydict.add.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/compare.h"
#include "src/sys/encoding.h"
#include "src/dict/utf8_image.h"
#include "src/dict/utf8_lines.h"
#include "src/dict/index_file.h"
#include "src/dict/index_walk.h"
#include "src/functions/functions.h"
#include "src/functions/kana_entries.h"
#include "src/functions/wnn_reader.h"
#include "src/functions/wnn_records.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/text_hash.h"

namespace {

// The compared forms of the current wnndict record, for asking whether a
// headword is among them. Common readings have hundreds of forms and many
// dictionary entries each, so a record with more than a few forms gets a
// hash table of them the first time it is asked.
class FormSet {
 public:
  void forget() { built_ = false; }  // a new record has been read

  bool contains(const std::vector<std::string_view>& tokens, size_t forms, std::string_view headword) {
    if (forms <= kLinear) {
      for (size_t is = 0; is < forms; ++is) {
        if (headword == tokens[is]) return true;
      }
      return false;
    }
    if (!built_) build(tokens, forms);
    for (size_t i = hash(headword) & mask_;; i = (i + 1) & mask_) {
      const uint32_t slot = slots_[i];
      if (slot == 0) return false;
      if (tokens[slot - 1] == headword) return true;
    }
  }

 private:
  static constexpr size_t kLinear = 8;
  static size_t hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

  void build(const std::vector<std::string_view>& tokens, size_t forms) {
    size_t size = 16;
    while (size < 2 * forms) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (size_t is = 0; is < forms; ++is) {
      size_t i = hash(tokens[is]) & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = uint32_t(is + 1);
    }
    built_ = true;
  }

  bool built_ = false;
  std::vector<uint32_t> slots_;  // form number + 1, 0 for an empty slot
  size_t mask_ = 0;
};

// The line of mydict.add for an entry, "READING /HEADWORD/" and the text
// file's line end; a kana headword is its own reading and is left out.
template <class Out>
void write_addition(Out& out, const KanaWords& w) {
  if (w.reading == w.headword) return;
  char* o = out.reserve(w.reading.size() + w.headword.size() + 5);
  o = std::copy(w.reading.begin(), w.reading.end(), o);
  *o++ = ' ';
  *o++ = '/';
  o = std::copy(w.headword.begin(), w.headword.end(), o);
  *o++ = '/';
  *o++ = '\r';
  *o++ = '\n';
  out.commit(o);
}

// The merge from entry to entry, with its trace: the dictionary side from
// `kana`, wnndict from `wnn`. A merge begun afresh reads the first record
// after the first entry; a merge taken up part way stands at its record.
void merge_in_order(KanaEntries& kana, WnnReader& wnn, OutFile& out, Trace& trace, bool afresh) {
  Console& con = trace.con;
  FormSet forms;
  // The merge ends at the end of the kana run; the end of wnndict reads as
  // a reading after every other.
  // The first dictionary entry comes first: where there is none, the run
  // ends before wnndict is read.
  bool more = kana.next();
  if (afresh && more) wnn.next();
  while (more) {
    const int res = compare_readings(wnn.reading, kana.reading);
    if (trace.on) {
      con.out("Comparing ");
      con.out(as_c_string(wnn.reading));
      con.out(" and ");
      con.out(as_c_string(kana.reading));
      con.out(" \n");
      con.out("Comparison with result = " + std::to_string(res) + "\n");
    }
    const KanaWords words{kana.reading, kana.headword};
    if (res == 0) {
      if (!forms.contains(wnn.tokens, wnn.forms(), kana.headword)) {
        trace.text(" putdic called\n");
        write_addition(out, words);
      }
      more = kana.next();
    } else if (res < 0) {
      wnn.next();
      forms.forget();
    } else {
      trace.text(" putdic called\n");
      write_addition(out, words);
      more = kana.next();
    }
  }
}

// Where a share of the merge stands in wnndict, and the forms of that
// record, split when first asked for.
struct Standing {
  size_t at = 0;             // the record, records.size() at the end of the file
  std::string_view reading;  // its reading
  bool split = false;
  std::vector<std::string_view> tokens = std::vector<std::string_view>(1);
  int32_t last_token = 0;
  FormSet forms;

  void stand_at(const WnnRecords& records, size_t i) {
    at = i;
    reading = i < records.size() ? records.reading(i) : WnnRecords::kEndReading;
    split = false;
    forms.forget();
  }
};

// The merge's step for one entry, as merge_in_order takes it without a
// trace: wnndict goes forward to the first record that does not sort below
// the entry's reading, and the entry is written unless that record has its
// reading and its headword.
template <class Out>
void merge_entry(const WnnRecords& records, Standing& st, const KanaWords& w, Out& out) {
  for (;;) {
    const int res = compare_readings(st.reading, w.reading);
    if (res < 0) {
      st.stand_at(records, st.at + 1);
      continue;
    }
    if (res == 0) {
      if (!st.split) {
        st.last_token = wnndict::split_tokens(records.record(st.at), st.tokens);
        st.split = true;
      }
      const size_t forms = st.last_token > 0 ? size_t(st.last_token) : 0;
      if (st.forms.contains(st.tokens, forms, w.headword)) return;
    }
    write_addition(out, w);
    return;
  }
}

// A worker's share of the merge: its hiragana entries, begun where a merge
// that came to the first of them would stand. That is where the merge in
// order stands too, unless an entry before the share has a reading that
// sorts after the share's first; the taking then does the share again.
struct MergeShare : TextShare {
  bool any = false;
  size_t began_at = 0;      // the record the share began at
  Standing st;              // where it stands after its last entry
  size_t before_last = 0;   // where it stood before its last entry
  size_t last_text = 0;     // where the lines of its last entry begin
  uint32_t first = 0, last = 0;  // its first and last hiragana entries
  uint64_t merged = 0;           // and how many it merged

  void clear() {
    TextShare::clear();
    any = false;
    merged = 0;
  }

  void take_entry(const WnnRecords& records, const KanaWords& words) {
    before_last = st.at;
    last_text = TextShare::bytes();
    merge_entry(records, st, words, *this);
  }
};

// How a merge walks the kana run of the index, which begins at `first`: a
// large part before it is let go of, and the room it leaves taken for
// rounds of 2 MB of output, where the cores wait for one another less
// often; for a small one, or an index that was read and so stays, neither
// pays.
WalkOptions kana_run_walk(const Dictionary& d, uint32_t first) {
  WalkOptions how;
  if (size_t(first) * kEntryBytes >= (size_t(16) << 20) && d.let_go_of_entries(0, first)) how.round_bytes = size_t(2) << 20;
  return how;
}

// The merge shared among the cores. The one part of the merge that prints
// is its end: when the dictionary's last kana entry is a hiragana one and
// wnndict goes on past the record it stands at, the cursor checks find the
// kana run left and turn the trace on. So the lines of the last entry are
// held back; that entry is then merged again in order, with the checks and
// the trace, when that end is reached.
void merge_shared(const Dictionary& d, const WnnRecords& records, uint32_t first, OutFile& out, Trace& trace) {
  size_t stood = 0, before_last = 0;  // where the merge in order stands, and stood before the last entry
  uint64_t delivered = 0;             // hiragana entries merged
  std::string held;                   // the lines of the last entry
  auto scan = [&](uint32_t pos, MergeShare& share, uint32_t entry) -> int {
    const uint8_t key = d.image[pos];
    if (!is_kana_lead(key)) return kEndOfWalk;    // the end of the kana run
    if (key != 0xA4) return kEntryPassedOver;     // a katakana-keyed entry is never merged
    const KanaWords words = kana_words_at(d, pos);
    if (!share.any) {
      share.any = true;
      share.first = entry;
      share.began_at = records.first_not_below(words.reading);
      share.st.stand_at(records, share.began_at);
    }
    share.last = entry;
    ++share.merged;
    share.take_entry(records, words);
    return kEntryRead;
  };
  auto take = [&](MergeShare& share, bool) {
    if (!share.any) return;
    if (share.began_at < stood) {
      share.TextShare::clear();
      share.st.stand_at(records, stood);
      for (uint32_t e = share.first; e <= share.last; ++e) {
        if (d.image[d.index[e]] == 0xA4) share.take_entry(records, kana_words_at(d, d.index[e]));
      }
    }
    out.write_plain(held.data(), held.size());
    out.write_plain(share.data(), share.last_text);
    held.assign(share.data() + share.last_text, share.TextShare::bytes() - share.last_text);
    stood = share.st.at;
    before_last = share.before_last;
    delivered += share.merged;
  };
  const uint32_t run_end = walk_in_rounds<MergeShare>(d, first, scan, take, PrefetchEntries{d}, kana_run_walk(d, first));

  // The entry before the run's end is the last one merged when it is
  // hiragana-keyed; the merge in order then read past it when it stood at
  // a later record after it than before (or read the first record there).
  const bool hiragana_last = run_end > first && d.image[d.index[run_end - 1]] == 0xA4;
  const bool checks_fire = delivered == 0 || (hiragana_last && (delivered == 1 || stood > before_last));
  const size_t read_to = checks_fire ? before_last : stood;
  // A merge done again from its start checks as it reads.
  const bool again = checks_fire && delivered <= 1;
  if (!again && records.first_unsorted() < records.size() && records.first_unsorted() <= read_to) {
    fail(message::wnndict_unsorted(records.name(), records.first_unsorted() + 1));
  }
  if (!checks_fire) {
    out.write_plain(held.data(), held.size());
    return;
  }
  // Nothing but the held lines has come of a merge of at most one entry:
  // it is done again from its start.
  KanaEntries kana(d, trace, again ? first : run_end - 1);
  WnnReader wnn(records, trace, kana);
  if (!again) wnn.stand_at(before_last);
  merge_in_order(kana, wnn, out, trace, again);
}

// The pairs of wnndict as whole readings compare them: the reading folded
// (every byte 0xA5 as 0xA4), the form as it stands. A marked reading never
// meets a dictionary reading in the merge, and is left out. They are kept
// as places in the wnndict text, in a table by hash that each pair asked
// for is compared with byte for byte.
class WnnPairs {
 public:
  explicit WnnPairs(const WnnRecords& records) {
    // The pairs of each part of the records, split and hashed on the cores.
    const size_t n = records.size();
    const unsigned parts = unsigned(std::min<size_t>(worker_count(), n / 4096 + 1));
    std::vector<std::vector<Pair>> of_part(parts);
    run_in_parallel(parts, [&](unsigned t) {
      std::vector<std::string_view> tokens(8);
      std::vector<Pair>& mine = of_part[t];
      for (size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) {
        if (records.marked(i)) continue;
        const std::string_view record = records.record(i);
        const int32_t last = wnndict::split_tokens(record, tokens);
        const std::string_view reading = wnndict::reading_of(record);
        for (int32_t k = 0; k < last; ++k) mine.push_back({reading, tokens[size_t(k)], hash(reading, tokens[size_t(k)])});
      }
    });
    size_t count = 0;
    for (const auto& p : of_part) count += p.size();
    pairs_.reserve(count);
    for (auto& p : of_part) pairs_.insert(pairs_.end(), p.begin(), p.end());
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (size_t k = 0; k < count; ++k) {
      const Pair& p = pairs_[k];
      size_t i = p.hash & mask_;
      for (; slots_[i] != 0; i = (i + 1) & mask_) {
        const Pair& q = pairs_[uint32_t(slots_[i]) - 1];
        if (q.hash == p.hash && same(q.reading, p.reading) && q.form == p.form) break;  // held already
      }
      if (slots_[i] == 0) slots_[i] = (p.hash & ~uint64_t(0xFFFFFFFF)) | (k + 1);
    }
  }

  bool holds(std::string_view reading, std::string_view form) const {
    const uint64_t h = hash(reading, form);
    const uint64_t tag = h & ~uint64_t(0xFFFFFFFF);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const uint64_t slot = slots_[i];
      if (slot == 0) return false;
      if ((slot & ~uint64_t(0xFFFFFFFF)) != tag) continue;
      const Pair& q = pairs_[uint32_t(slot) - 1];
      if (q.hash == h && q.form == form && same(q.reading, reading)) return true;
    }
  }

 private:
  struct Pair {
    std::string_view reading, form;
    uint64_t hash;
  };

  static uint8_t folded(char c) { return fold_kana(uint8_t(c)); }
  // Two readings alike once folded.
  static bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
      if (folded(a[k]) != folded(b[k])) return false;
    }
    return true;
  }
  // The hash of the folded reading and the form: the reading folded in a
  // buffer of its own when short, as readings are, else byte by byte.
  static uint64_t hash(std::string_view reading, std::string_view form) {
    char buf[128];
    uint64_t r;
    if (reading.size() <= sizeof buf) {
      for (size_t k = 0; k < reading.size(); ++k) buf[k] = char(folded(reading[k]));
      r = text_hash(std::string_view(buf, reading.size()));
    } else {
      std::string f(reading);
      for (char& c : f) c = char(folded(c));
      r = text_hash(f);
    }
    return (r * 0x9E3779B97F4A7C15ull) ^ text_hash(form);
  }

  std::vector<Pair> pairs_;
  // The high half of a pair's hash and its number + 1; 0 for an empty slot.
  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
};

// A share of the merge by whole readings, with room for the EUC-JP of an
// entry's words where the dictionary is UTF-8 read as it is.
struct AdditionShare : TextShare {
  std::string reading_room, headword_room;
};

// The EUC-JP of a word of a UTF-8 text whose characters all read as they
// are, in `room`.
std::string_view euc_of_word(std::string_view word, std::string& room) {
  if (room.size() < 2 * word.size()) room.resize(2 * word.size());
  const size_t n = euc_utf8::to_euc(euc_utf8::tables(), reinterpret_cast<const uint8_t*>(word.data()), word.size(),
                                    reinterpret_cast<uint8_t*>(room.data()), [](const euc_utf8::Fault&) {});
  return std::string_view(room.data(), n);
}

// The merge by whole readings, shared among the cores: each hiragana entry
// is written unless wnndict holds its reading and headword. A UTF-8
// dictionary read as it is has each entry's key and words taken in EUC-JP.
void missing_by_full_readings(const Dictionary& d, const WnnRecords& records, uint32_t first, OutFile& out) {
  const WnnPairs pairs(records);
  const bool utf8 = d.unconverted_utf8;
  auto scan = [&](uint32_t pos, AdditionShare& share, uint32_t) -> int {
    const uint8_t key = utf8 ? utf8_first_euc_byte(d.image + pos) : d.image[pos];
    if (!is_kana_lead(key)) return kEndOfWalk;  // the end of the kana run
    if (key != 0xA4) return kEntryPassedOver;   // a katakana-keyed entry is never merged
    KanaWords words = kana_words_at(d, pos);
    if (utf8) words = {euc_of_word(words.reading, share.reading_room), euc_of_word(words.headword, share.headword_room)};
    if (!pairs.holds(words.reading, words.headword)) write_addition(share, words);
    return kEntryRead;
  };
  auto take = [&](AdditionShare& share, bool) { out.write_plain(share.data(), share.bytes()); };
  walk_in_rounds<AdditionShare>(d, first, scan, take, PrefetchEntries{d}, kana_run_walk(d, first));
}

}  // namespace

void missing_from_wnn(const Dictionary& d, const AdditionOptions& options, Console& con) {
  con.out("\n Creating: " + message::shown(options.output.name) + " \n");
  con.flush();
  Input wnndict;
  wnndict.open(options.wnndict, message::cannot_open_wnndict);
  // A UTF-8 wnndict is read as its EUC-JP.
  std::string converted;
  const bool utf8 = wnndict.reads_utf8(options.encoding);
  if (utf8) converted = euc_of_utf8_text(wnndict.text(), options.wnndict);
  OutFile out;
  if (!out.open({options.output.name, options.output.utf8 || utf8 || d.unconverted_utf8}, Mode::Text)) {
    fail_file(message::cannot_open_addition, options.output.name, "cannot open", errno);
  }
  const WnnRecords records(utf8 ? std::string_view(converted) : wnndict.text(), options.wnndict);
  Trace trace{con, options.trace};
  const uint32_t first = find_run_start(d, 0xA4);
  if (options.full_readings) {
    missing_by_full_readings(d, records, first, out);
  } else if (trace.on) {
    KanaEntries kana(d, trace, first);
    WnnReader wnn(records, trace, kana);
    merge_in_order(kana, wnn, out, trace, true);
  } else {
    merge_shared(d, records, first, out, trace);
  }
  out.close();
}
