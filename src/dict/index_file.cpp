// Loading, checking and writing the index file.
#include "src/dict/index_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "src/dict/byte_scan.h"
#include "src/dict/dictionary.h"
#include "src/dict/euc.h"
#include "src/dict/index_words.h"
#include "src/dict/utf8_image.h"
#include "src/dict/utf8_lines.h"
#include "src/parallel/input.h"
#include "src/parallel/work_crew.h"
#include "src/sys/console.h"
#include "src/sys/errors.h"
#include "src/sys/inputs.h"
#include "src/sys/messages.h"
#include "src/sys/signals.h"

namespace {

// The first entry of k .. end - 1 that points outside the text, or 0.
uint32_t first_entry_outside(const Dictionary& d, uint32_t k, uint32_t end) {
  for (; k < end; ++k) {
    if (d.index[k] - 1 >= d.length) return k;  // below 1 or past the text
  }
  return 0;
}

// Every function relies on each entry pointing inside the text.
void check_entries_inside(const Dictionary& d) {
  const uint64_t entries = d.last_entry;  // entries 1 .. last_entry
  const unsigned workers = entries < (1u << 20) ? 1 : worker_count();
  std::vector<uint32_t> bad(workers, 0);
  run_in_parallel(workers, [&](unsigned t) {
    uint32_t from = uint32_t(1 + entries * t / workers), to = uint32_t(1 + entries * (t + 1) / workers);
    bad[t] = first_entry_outside(d, from, to);
  });
  for (uint32_t k : bad) {
    if (k != 0) fail_saying(message::entry_outside(k), message::entry_outside_of(d.index_name, d.text_name, k));
  }
}

// The entries of a UTF-8 dictionary's index hold positions in its file:
// each is made the image position of its character (0, outside the text,
// where none begins), in memory of the index's own, on the cores. Entry 0
// keeps the file's length.
void map_to_image(Dictionary& d, uint64_t entries) {
  ZeroBlock mapped;
  if (!mapped.allocate(size_t(entries) * kEntryBytes + 100)) {
    fail_saying(message::no_memory_for_index, message::no_memory("the index " + d.index_name, entries * kEntryBytes));
  }
  uint32_t* to = static_cast<uint32_t*>(mapped.data());
  const Utf8Source& src = *d.utf8;
  if (entries > 0) to[0] = d.index[0];
  if (entries <= 1) {  // no position to map
    d.index_block = std::move(mapped);
    d.index_mapped = false;
    d.index = to;
    return;
  }
  const unsigned workers = entries < (1u << 16) ? 1 : worker_count();
  run_in_parallel(workers, [&](unsigned t) {
    const uint64_t from = 1 + (entries - 1) * t / workers, end = 1 + (entries - 1) * (t + 1) / workers;
    src.image_positions(d.index + from, to + from, size_t(end - from));
  });
  d.index_block = std::move(mapped);
  d.index_mapped = false;
  d.index = to;
}

}  // namespace

void load_index(Dictionary& d, const DictionaryFiles& files) {
  const std::string& name = files.index;
  Input in;
  if (!in.try_open(name)) {
    const int err = errno;
    Failure missing{1, message::cannot_open_index, false, name, std::string("cannot open: ") + strerror(err)};
    // The command line says how to make one.
    if (err == ENOENT) {
      missing.reason += " (run razerara-index " + files.text + (name == files.text + ".zri" ? "" : " " + name) + ")";
    }
    throw missing;
  }
  const bool regular = in.regular();
  // No index of this text holds more entries than its length and entry 0
  // (a word takes a byte at least): a longer file, or an endless device,
  // is read no further than that.
  const uint64_t longest = (uint64_t(d.file_length()) + 2) * kEntryBytes;
  // A pipe or a device tells no size: it is read to its end first.
  const std::string_view streamed = regular ? std::string_view() : in.stream(longest);
  const uint64_t file_bytes = regular ? in.size() : streamed.size();
  const bool too_long = file_bytes > longest;
  const uint64_t entries = entries_in(std::min(file_bytes, longest));
  const size_t bytes = size_t(entries) * kEntryBytes;
  // The entry after the last one must read as 0: a file of whole entries is
  // mapped with a page of zeros after it; other files are read, with spare
  // zero bytes. Entries are stored least significant byte first, as this
  // machine holds them, or made so after a read.
  constexpr size_t kSpare = 100;
  uint32_t* index = nullptr;
  const bool mappable = regular && bytes > 0 && file_bytes == bytes && std::endian::native == std::endian::little;
  if (mappable && d.index_block.allocate(round_up_to_pages(bytes) + page_size(), false) &&
      d.index_block.map_file(in.fd(), bytes, 0)) {
    index = static_cast<uint32_t*>(d.index_block.data());
    d.index_mapped = true;
    if (files.few_reads) d.index_block.expect_few_reads();
    watch_mapping(index, index + entries, message::changed_while_read(name));
  } else {
    if (!d.index_block.allocate(bytes + kSpare)) {
      fail_saying(message::no_memory_for_index, message::no_memory("the index " + name, bytes + kSpare));
    }
    index = static_cast<uint32_t*>(d.index_block.data());
    if (!regular) {
      memcpy(index, streamed.data(), bytes);
    } else {
      in.read_into(index, bytes);
    }
    entries_to_native(index, entries);
  }
  d.index = index;
  d.index_name = name;
  // A dictionary changed after its index was made is the commonest stale
  // index of all: every entry is then held to the text.
  const bool text_is_newer = regular && d.text_changed_ns > in.changed_ns();
  if (d.utf8) map_to_image(d, entries);
  // A file shorter than one entry is an index without entries: the index
  // of no dictionary but an empty one.
  d.last_entry = entries == 0 ? 0 : uint32_t(entries - 1);
  d.index_entries = entries;
  d.index_checks_are_findings = files.checks_as_findings;
  if (too_long && !files.checks_as_findings) {
    // An index of another text says so first.
    if (index_file_fault(d) == IndexFileFault::OfAnotherText) check_loaded_index(d, files);
    fail(message::index_too_long(name, d.text_name, entries_in(file_bytes) - 1, d.file_length()));
  }
  check_loaded_index(d, files);
  if (text_is_newer && !files.checks_as_findings) {
    if (d.few_reads) d.image_block.expect_whole_read(), d.index_block.expect_whole_read();
    fail_at_first_entry_that_does_not_fit(d);
    check_index_is_whole(d);
  }
}

void check_loaded_index(const Dictionary& d, const DictionaryFiles& files) {
  if (files.checks_as_findings) return;
  switch (index_file_fault(d)) {
    case IndexFileFault::Empty: fail(message::index_empty(d.index_name, files.text, d.file_length()));
    case IndexFileFault::OfAnotherText:
      fail(message::index_of_another(d.index_name, d.index[0], files.text, d.file_length()));
    case IndexFileFault::None: break;
  }
  if (files.check_every_entry) check_entries_inside(d);
  check_index_fits_text(d);
}

namespace {

// The first fault of entry e among its neighbours, and the entry it
// names: e or a neighbour outside the text, or where no word may start;
// e after an entry it should stand before, or the entry after e so.
struct NamedFault {
  EntryFault fault = EntryFault::None;
  uint32_t entry = 0;
};
NamedFault fault_among_neighbours(const Dictionary& d, uint32_t e) {
  const bool before = e >= 2, after = e < d.last_entry;
  for (uint32_t k : {before ? e - 1 : e, e, after ? e + 1 : e}) {
    if (d.index[k] - 1 >= d.length) return {EntryFault::Outside, k};
  }
  for (uint32_t k : {before ? e - 1 : e, e, after ? e + 1 : e}) {
    if (!stands_where_a_word_may_start(d, d.index[k])) return {EntryFault::Separator, k};
  }
  const uint32_t pos = d.index[e];
  if (before && !in_builder_order(d.image, d.index[e - 1], pos)) return {EntryFault::OutOfOrder, e};
  if (after && !in_builder_order(d.image, pos, d.index[e + 1])) return {EntryFault::OutOfOrder, e + 1};
  return {};
}

}  // namespace

void check_entry_among_neighbours(const Dictionary& d, uint32_t e) {
  if (d.unconverted_utf8) return check_utf8_entry_among_neighbours(d, e);
  if (e == 0 || e > d.last_entry) return;
  const NamedFault f = fault_among_neighbours(d, e);
  if (f.fault != EntryFault::None) index_does_not_fit(d, f.entry, f.fault);
}

void check_index_fits_text(const Dictionary& d) {
  // A run of few reads (lookup) has its binary searches' entries checked
  // against both neighbours: they are its spread, and a spread of its own
  // would cost it more than the rest of its run.
  if (d.few_reads) return;
  // A spread of entries over the whole index, each held to both of its
  // neighbours: an index of another text, or of this one before an edit
  // that moved its lines, fails at once, whatever part a command reads.
  const uint32_t n = d.last_entry;
  const uint32_t spread = std::min<uint32_t>(n, kSpreadChecked);
  for (uint32_t k = 0; k < spread; ++k) {
    check_entry_among_neighbours(d, uint32_t(1 + uint64_t(n - 1) * k / std::max<uint32_t>(spread - 1, 1)));
  }
}

void count_of_a_kind_to_come(const Dictionary& d) { d.whole_index_checked = true; }

void check_count_of_a_kind(const Dictionary& d, uint64_t read, uint64_t in_text, const char* kind) {
  if (read == in_text || d.index_checks_are_findings) return;
  fail_at_first_entry_that_does_not_fit(d);
  fail(message::index_kind_differs(d.index_name, d.text_name, read, in_text, kind));
}

void check_index_is_whole(const Dictionary& d) {
  if (d.unconverted_utf8) return check_utf8_index_is_whole(d);
  if (d.whole_index_checked || d.index_checks_are_findings) return;
  d.whole_index_checked = true;
  if (d.few_reads) d.image_block.expect_whole_read();  // a run of few reads reads it all now
  const IndexWordCount words = count_index_words(d.image, d.length);
  if (!words.fits(d.last_entry)) fail(message::index_entries_differ(d.index_name, d.text_name, d.last_entry, words.words));
}

bool index_holds_all_words(const Dictionary& d) {
  const IndexWordCount words = count_index_words(d.image, d.length);
  if (!words.fits(d.last_entry)) fail(message::index_entries_differ(d.index_name, d.text_name, d.last_entry, words.words));
  d.whole_index_checked = true;
  return d.last_entry != words.words;
}

void index_does_not_fit(const Dictionary& d, uint32_t e, EntryFault fault) {
  if (fault == EntryFault::Outside) {
    fail_saying(message::entry_outside(e), message::entry_outside_of(d.index_name, d.text_name, e));
  }
  fail(message::index_does_not_fit(d.index_name, d.text_name, e, fault == EntryFault::OutOfOrder));
}

namespace {

using dictionary_line::is_reading_bracket;

// The counts of the line starts after newlines at positions [from, to) of
// the image, and of the readings whose "[" lies there: sixteen bytes at a
// time where the processor has SSE2 (the zero room makes the reads past
// `to` safe). In a UTF-8 text read as it is a kana character begins with
// 0xE3, and is told by its EUC-JP.
template <bool kUtf8>
IndexedStarts count_part(const uint8_t* img, uint32_t from, uint32_t to) {
  IndexedStarts c;
  auto kana_at = [img](uint32_t at) { return kUtf8 ? utf8_kana_start(img + at) : is_kana_lead(img[at]); };
  auto one = [&](uint32_t i) {
    const uint8_t x = img[i], y = img[i + 1];
    if (x == '\n' && y != '\n') {
      ++c.headwords;
      c.kana += kana_at(i + 1);
    } else if (x == uint8_t(dictionary_line::kReadingOpen) && kana_at(i + 1) && is_reading_bracket(img, i)) {
      ++c.kana;
    }
  };
  uint32_t i = from;
#ifdef __SSE2__
  const __m128i newline = _mm_set1_epi8('\n'), open = _mm_set1_epi8(dictionary_line::kReadingOpen),
                hira = _mm_set1_epi8(char(kUtf8 ? 0xE3 : 0xA4)), kata = _mm_set1_epi8(char(0xA5));
  for (; i + 16 <= to; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(img + i));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(img + i + 1));
    const unsigned nl = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)));
    const unsigned br = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, open)));
    if (!(nl | br)) continue;
    const unsigned next_nl = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(w, newline)));
    const unsigned next_hira = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(w, hira)));
    const unsigned next_kana = kUtf8 ? next_hira : next_hira | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(w, kata)));
    const unsigned starts = nl & ~next_nl;
    c.headwords += ones(starts);
    if constexpr (kUtf8) {
      for (unsigned k = starts & next_kana; k; k &= k - 1) c.kana += kana_at(i + uint32_t(__builtin_ctz(k)) + 1);
    } else {
      c.kana += ones(starts & next_kana);
    }
    for (unsigned readings = br & next_kana; readings; readings &= readings - 1) {
      const uint32_t at = i + uint32_t(__builtin_ctz(readings));
      if ((!kUtf8 || kana_at(at + 1)) && is_reading_bracket(img, at)) {
        ++c.kana;
      }
    }
  }
#endif
  for (; i < to; ++i) one(i);
  return c;
}

}  // namespace

IndexedStarts count_indexed_starts(const Dictionary& d) {
  // Positions 0 .. length - 1: a newline there starts a line, a "[" there
  // may open a reading.
  const uint32_t n = d.length;
  const unsigned workers = n < (1u << 20) ? 1 : worker_count();
  std::vector<IndexedStarts> counts(workers);
  run_in_parallel(workers, [&](unsigned t) {
    const uint32_t from = uint32_t(uint64_t(n) * t / workers), to = uint32_t(uint64_t(n) * (t + 1) / workers);
    counts[t] = d.unconverted_utf8 ? count_part<true>(d.image, from, to) : count_part<false>(d.image, from, to);
  });
  IndexedStarts all;
  for (const IndexedStarts& c : counts) {
    all.headwords += c.headwords;
    all.kana += c.kana;
  }
  return all;
}

void fail_at_first_entry_that_does_not_fit(const Dictionary& d) {
  // In parts on the cores; the first fault of the first part that has one.
  const uint32_t n = d.last_entry;
  const unsigned workers = n < (1u << 16) ? 1 : worker_count();
  std::vector<uint32_t> faulty(workers, 0);
  std::vector<EntryFault> fault(workers, EntryFault::None);
  run_in_parallel(workers, [&](unsigned t) {
    const uint32_t from = uint32_t(1 + uint64_t(n) * t / workers), to = uint32_t(1 + uint64_t(n) * (t + 1) / workers);
    for (uint32_t e = from; e < to; ++e) {
      // An entry outside the text is named by the part that holds it.
      if (e == from && e >= 2 && d.index[e - 1] - 1 >= d.length) continue;
      const EntryFault f = d.index[e] - 1 >= d.length ? EntryFault::Outside : entry_fault(d, e);
      if (f != EntryFault::None) {
        faulty[t] = e, fault[t] = f;
        return;
      }
    }
  });
  for (unsigned t = 0; t < workers; ++t) {
    if (faulty[t]) index_does_not_fit(d, faulty[t], fault[t]);
  }
}

IndexWriter::IndexWriter(const OutputName& name, uint32_t length) {
  if (!out_.open(name, Mode::Binary)) fail_file("", name.name, "cannot create", errno);
  buf_.reserve(kFlushBytes + kEntryBytes);
  append_entry(buf_, length);
}

void IndexWriter::flush() {
  out_.write_plain(buf_.data(), buf_.size());
  buf_.clear();
}

void IndexWriter::add_all(const uint32_t* pos, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    // Held as the file holds them: written as they lie.
    flush();
    out_.write_plain(pos, n * kEntryBytes);
    return;
  }
  for (size_t k = 0; k < n; ++k) add(pos[k]);
}

void IndexWriter::close() {
  flush();
  out_.close();
}

uint32_t find_run_start(const Dictionary& d, uint8_t key_byte) {
  const char k = char(key_byte);
  const std::string_view key(&k, 1);
  // Each entry the search reads is held to both of its neighbours, so that
  // a stale one cannot steer it off the run.
  auto compare = [&](uint32_t entry) {
    check_entry_among_neighbours(d, entry);
    const uint8_t* p = d.image + d.index[entry];
    if (!d.unconverted_utf8) return compare_key_at(key, p);
    // A UTF-8 text read as it is: the first byte of the first character's
    // EUC-JP, all that a key of one byte compares.
    const uint8_t first[kKeyBytes] = {utf8_first_euc_byte(p)};
    return compare_key_at(key, first);
  };
  uint32_t lo = 1, hi = d.last_entry, hit = 0;
  int16_t res = 1;
  while (lo <= hi) {
    hit = lo + (hi - lo) / 2;
    res = int16_t(compare(hit));
    if (res == 0) break;
    if (res < 0) {
      hi = hit - 1;
    } else {
      lo = hit + 1;
    }
  }
  // No run at all is the answer of a whole index alone.
  if (res != 0) {
    check_index_is_whole(d);
    return 1;
  }
  // Back up from the hit to the first entry of the run, never below 1. The
  // run is unbroken in the sorted index, so the step back doubles until it
  // leaves the run, and a binary search finds the run's first entry in
  // between: a few dozen comparisons where a step at a time would touch
  // every entry of the run.
  uint32_t in = hit;  // an entry of the run
  uint32_t out = 0;   // an entry before it that is not, 0 for none
  for (uint32_t step = 1; in > step; step = step < 0x40000000u ? step * 2 : step) {
    if (compare(in - step) != 0) {
      out = in - step;
      break;
    }
    in -= step;
  }
  while (in - out > 1) {
    const uint32_t mid = out + (in - out) / 2;
    if (compare(mid) == 0) {
      in = mid;
    } else {
      out = mid;
    }
  }
  return in;
}

void note_lines_not_euc(const Dictionary& d, Console& con) {
  if (d.utf8 || d.unconverted_utf8 || con.quiet()) return;
  const std::vector<uint32_t> bound = line_chunks(d.image, d.length);
  const unsigned n = unsigned(bound.size() - 1);
  FirstForeignLine first(true, n);
  run_in_parallel(n, [&](unsigned t) {
    const uint32_t from = bound[t], to = std::min(bound[t + 1], d.length + 1);
    if (from < to) first.scan(t, std::string_view(d.chars() + from, to - from));
  });
  for (unsigned t = 0; t < n; ++t) first.add(t);
  if (first.line()) con.out(message::lines_not_euc(d.text_name, first.line()));
}

Dictionary load_dictionary(const DictionaryFiles& files, Console& con) {
  con.out("\nLoading Dictionary & Index.  Please wait.....\n\n");
  con.flush();
  Dictionary d;
  const bool only_lines_read = files.few_reads && files.convert_only_lines_read && !files.checks_as_findings;
  const bool as_it_is = files.utf8_as_it_is && !files.few_reads;
  load_image(d, files.text, files.encoding, files.checks_as_findings, !only_lines_read && !as_it_is);
  uint64_t euc_length = d.length;  // as the console tells it: the image's
  if (d.unconverted_utf8) {
    // A UTF-8 text stays as it is only beside an index no older: a stale
    // one has every entry checked, which takes the whole text converted.
    // A run that reads it all reads it so from a mapped file alone, where
    // every character reads as it is.
    struct stat index;
    const bool index_no_older = stat(files.index.c_str(), &index) == 0 &&
                                d.text_changed_ns <= int64_t(index.st_mtim.tv_sec) * 1000000000 + index.st_mtim.tv_nsec;
    // A run of few reads converts the lines it reads.
    if (!(only_lines_read && index_no_older)) {
      euc_length = keep_utf8_as_it_is_or_convert(d, index_no_older, files.checks_as_findings);
    }
  }
  char msg[64];
  snprintf(msg, sizeof msg, "Dictionary size: %lu bytes.\n", (unsigned long)(euc_length + 1));
  con.out(msg);
  // Not for a few reads, which would read the whole text for it.
  if (!files.few_reads) note_lines_not_euc(d, con);
  if (files.few_reads) d.expect_few_reads();
  load_index(d, files);
  return d;
}
