// Collecting the indexed words of a dictionary and sorting them by key.
#include "src/dict/index_builder.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cstring>
#include <string_view>
#include <new>
#include <thread>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "src/dict/compare.h"
#include "src/dict/dictionary.h"
#include "src/dict/utf8_image.h"
#include "src/dict/byte_scan.h"
#include "src/dict/dictionary_line.h"
#include "src/dict/image.h"
#include "src/dict/index_file.h"
#include "src/dict/index_words.h"
#include "src/parallel/bucket_places.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/memory.h"
#include "src/sys/messages.h"

namespace {

// Calls emit(pos) for every indexed word of the lines that start in
// [from, to), in order (for_each_indexed_word's words, 64 bytes at a time).
template <class Emit>
void ScanLines(const uint8_t* img, uint32_t from, uint32_t to, bool all_words, Emit&& emit) {
  index_words::for_each_word_of_lines(img, from, to, [&](uint32_t pos, bool stop) {
    if (all_words || !stop) emit(pos);
  });
}

Entry MakeEntry(const uint8_t* img, uint32_t pos) {
  uint8_t key[kKeyBytes];
  key_at(img, pos, key);
  uint64_t k0 = 0;
  for (int i = 0; i < 8; ++i) k0 = k0 << 8 | key[i];
  uint32_t k1 = 0;
  for (int i = 8; i < 12; ++i) k1 = k1 << 8 | key[i];
  return Entry{k0, k1, pos};
}

// Key bytes 12..19, for entries whose first 12 key bytes agree.
uint64_t KeyTail(const uint8_t* img, uint32_t pos) {
  uint8_t key[kKeyBytes];
  key_at(img, pos, key);
  uint64_t t = 0;
  for (int i = 12; i < kKeyBytes; ++i) t = t << 8 | key[i];
  return t;
}

}  // namespace

void key_at(const uint8_t* img, uint32_t pos, uint8_t key[kKeyBytes]) {
  const uint8_t* p = img + pos;
  int i = 0;
  for (; i < kKeyBytes && p[i] != '\n'; ++i) key[i] = fold_key_byte(p[i]);
  for (; i < kKeyBytes; ++i) key[i] = 0;
}

bool entry_less(const uint8_t* img, const Entry& a, const Entry& b) {
  if (a.k0 != b.k0) return a.k0 < b.k0;
  if (a.k1 != b.k1) return a.k1 < b.k1;
  uint64_t ta = KeyTail(img, a.pos), tb = KeyTail(img, b.pos);
  if (ta != tb) return ta < tb;
  return a.pos < b.pos;
}

namespace {

// Entries are put in buckets by their first two key bytes, the top of k0.
constexpr size_t kBuckets = 65536;
inline size_t bucket_at(const uint8_t* img, uint32_t pos) {
  const uint8_t second = img[pos + 1] == '\n' ? 0 : fold_key_byte(img[pos + 1]);
  return size_t(fold_key_byte(img[pos])) << 8 | second;  // an entry never stands at its line's end
}

// Runs of entries whose first 12 key bytes agree are put in order by the
// rest of their keys, read once for each entry of a run up to this long.
constexpr size_t kTailRun = size_t(32) << 10;

// Sorts a bucket: by the 12 key bytes the entries hold, then each run of
// equal ones by the last 8 key bytes and position.
void sort_bucket(const uint8_t* img, Entry* first, Entry* last, std::vector<std::pair<uint64_t, uint32_t>>& tails) {
  std::sort(first, last, [](const Entry& a, const Entry& b) {
    if (a.k0 != b.k0) return a.k0 < b.k0;
    if (a.k1 != b.k1) return a.k1 < b.k1;
    return a.pos < b.pos;
  });
  for (Entry* run = first; run < last;) {
    Entry* end = run + 1;
    while (end < last && end->k0 == run->k0 && end->k1 == run->k1) ++end;
    const size_t n = size_t(end - run);
    if (n > kTailRun) {
      std::sort(run, end, [img](const Entry& a, const Entry& b) { return entry_less(img, a, b); });
    } else if (n > 1) {
      tails.clear();
      for (Entry* e = run; e < end; ++e) tails.emplace_back(KeyTail(img, e->pos), e->pos);
      std::sort(tails.begin(), tails.end());
      for (size_t k = 0; k < n; ++k) run[k].pos = tails[k].second;
    }
    run = end;
  }
}

}  // namespace

EntryList collect_entries(const uint8_t* img, uint32_t length, bool all_words) {
  const std::vector<uint32_t> bound = line_chunks(img, length);
  const unsigned n = unsigned(bound.size() - 1);
  std::vector<size_t> count(n + 1, 0);
  run_in_parallel(n, [&](unsigned t) {
    size_t c = 0;
    ScanLines(img, bound[t], bound[t + 1], all_words, [&](uint32_t) { ++c; });
    count[t + 1] = c;
  });
  for (unsigned t = 0; t < n; ++t) count[t + 1] += count[t];
  EntryList entries(count[n]);
  run_in_parallel(n, [&](unsigned t) {
    Entry* out = entries.data() + count[t];
    ScanLines(img, bound[t], bound[t + 1], all_words, [&](uint32_t pos) { *out++ = MakeEntry(img, pos); });
  });
  return entries;
}

// Each worker counts the entries of its chunk by bucket, then puts each
// where its bucket and chunk place it; the buckets are then sorted on all
// cores, the largest first.
EntryList index_entries(const uint8_t* img, uint32_t length, bool all_words) {
  const std::vector<uint32_t> bound = line_chunks(img, length);
  const unsigned n = unsigned(bound.size() - 1);
  if (n == 1) {
    EntryList entries = collect_entries(img, length, all_words);
    std::sort(entries.begin(), entries.end(), [img](const Entry& a, const Entry& b) { return entry_less(img, a, b); });
    return entries;
  }
  std::vector<std::vector<uint32_t>> at(n);  // a chunk's next place in each bucket
  run_in_parallel(n, [&](unsigned t) {
    at[t].assign(kBuckets, 0);
    ScanLines(img, bound[t], bound[t + 1], all_words, [&](uint32_t pos) { ++at[t][bucket_at(img, pos)]; });
  });
  const std::vector<uint64_t> start = bucket_places(at, kBuckets);
  const uint64_t total = start[kBuckets];
  if (total > 0xFFFFFFFFull) throw std::bad_alloc();  // more than an index can hold
  EntryList entries(total);
  run_in_parallel(n, [&](unsigned t) {
    std::vector<uint32_t>& next = at[t];
    ScanLines(img, bound[t], bound[t + 1], all_words,
              [&](uint32_t pos) { entries[next[bucket_at(img, pos)]++] = MakeEntry(img, pos); });
  });
  std::vector<uint32_t> order;
  for (size_t b = 0; b < kBuckets; ++b) {
    if (start[b + 1] - start[b] > 1) order.push_back(uint32_t(b));
  }
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return start[a + 1] - start[a] > start[b + 1] - start[b]; });
  std::atomic<size_t> taken{0};
  run_in_parallel(worker_count(), [&](unsigned) {
    std::vector<std::pair<uint64_t, uint32_t>> tails;
    for (size_t i; (i = taken.fetch_add(1)) < order.size();) {
      const size_t b = order[i];
      sort_bucket(img, entries.data() + start[b], entries.data() + start[b + 1], tails);
    }
  });
  return entries;
}

EntryList built_entries(const Dictionary& d, bool all_words) {
  EntryList entries = index_entries(d.image, d.length, all_words);
  if (d.utf8) {
    const unsigned workers = entries.size() < (1u << 16) ? 1 : worker_count();
    static_assert(sizeof(Entry) % sizeof(uint32_t) == 0);
    run_in_parallel(workers, [&](unsigned t) {
      const size_t from = entries.size() * t / workers, to = entries.size() * (t + 1) / workers;
      if (to > from) d.utf8->file_positions(&entries[from].pos, to - from, sizeof(Entry) / sizeof(uint32_t));
    });
  }
  return entries;
}

std::string index_file_of(const Dictionary& d, bool all_words) {
  const EntryList entries = built_entries(d, all_words);
  std::string file;
  file.reserve(kEntryBytes * (entries.size() + 1));
  append_entry(file, d.file_length());
  for (const Entry& e : entries) append_entry(file, e.pos);
  return file;
}

std::string build_index_file(std::string_view dict, bool all_words, InputEncoding how) {
  return index_file_of(dictionary_of_text(dict, how), all_words);
}

namespace {

// The builder's order of two keys, each read where it lies up to its
// line's newline: below 0 when x's sorts first.
int compare_keys(const uint8_t* x, const uint8_t* y) {
  bool x_ended = false, y_ended = false;
  for (int i = 0; i < kKeyBytes; ++i) {
    uint8_t a = x_ended ? 0 : x[i], b = y_ended ? 0 : y[i];
    if (a == '\n') x_ended = true, a = 0;
    if (b == '\n') y_ended = true, b = 0;
    a = fold_key_byte(a);
    b = fold_key_byte(b);
    if (a != b) return int(a) - int(b);
    if (x_ended && y_ended) break;
  }
  return 0;
}

// A word of the new text found anew: its key in the lines read anew.
struct NewWord {
  const uint8_t* key;
  uint32_t pos;  // in the new text
};

}  // namespace

IndexUpdate::IndexUpdate(const Dictionary& d, const std::vector<TextInsertion>& edits, bool all_words, bool places)
    : d_(d) {
  const uint8_t* const img = d.image;
  // The old lines an insertion falls inside (not at their start), as
  // image ranges from their start to their newline, in order.
  for (const TextInsertion& e : edits) {
    if (img[e.at - 1] == '\n') continue;
    const uint32_t start = d.line_start_of(e.at - 1);
    if (!touched_.empty() && touched_.back().first == start) continue;
    const void* nl = memchr(img + e.at, '\n', size_t(d.length + 2 - e.at));
    touched_.push_back({start, uint32_t(static_cast<const uint8_t*>(nl) - img)});
  }
  // The bytes put in before each old position, as a table of the edits'
  // places and the sums up to them.
  at_.resize(edits.size());
  sum_.assign(edits.size() + 1, 0);
  for (size_t k = 0; k < edits.size(); ++k) {
    at_[k] = edits[k].at;
    sum_[k + 1] = sum_[k] + edits[k].bytes.size();
  }
  // Both looked up by a table of 4 KB blocks of the old text: the first
  // edit and the first touched line at or after each block's start.
  const size_t blocks = ((size_t(d.length) + 2) >> kBlockBits) + 1;
  first_edit_.resize(blocks);
  first_touched_.resize(blocks);
  for (size_t b = 0, k = 0, t = 0; b < blocks; ++b) {
    const uint64_t start = uint64_t(b) << kBlockBits;
    while (k < at_.size() && at_[k] < start) ++k;
    while (t < touched_.size() && touched_[t].second < start) ++t;
    first_edit_[b] = uint32_t(k);
    first_touched_[b] = uint32_t(t);
  }

  // The lines read anew, in the new text's order, each on a line of its
  // own in an image of their own ("\n" before each, the closing "\n" after
  // the last): the touched lines with their insertions, and those put in.
  std::string fresh = "\n";
  std::vector<std::pair<uint32_t, uint32_t>> fresh_lines;  // where each starts in `fresh`, and in the new text
  auto read_anew = [&](std::string_view text, uint32_t new_start) {
    for (size_t from = 0; from < text.size();) {
      size_t nl = text.find('\n', from);
      if (nl == std::string_view::npos) nl = text.size();
      fresh_lines.push_back({uint32_t(fresh.size()), uint32_t(new_start + from)});
      fresh.append(text.substr(from, nl - from));
      fresh += '\n';
      from = nl + 1;
    }
  };
  size_t t = 0;
  for (size_t k = 0; k < edits.size();) {
    const TextInsertion& e = edits[k];
    if (t < touched_.size() && touched_[t].first < e.at && e.at <= touched_[t].second) {
      // The whole touched line, with every insertion inside it.
      const auto [start, end] = touched_[t++];
      std::string line;
      uint32_t from = start;
      for (; k < edits.size() && edits[k].at <= end; ++k) {
        line.append(reinterpret_cast<const char*>(img + from), edits[k].at - from);
        line += edits[k].bytes;
        from = edits[k].at;
      }
      line.append(reinterpret_cast<const char*>(img + from), end - from);
      read_anew(line, moved(start));
      continue;
    }
    // Lines put in at a line start.
    read_anew(e.bytes, uint32_t(e.at + sum_[k]));
    ++k;
  }
  fresh.append(size_t(kKeyBytes) + 8, '\0');  // room past the last newline, as an image has
  const uint8_t* const fimg = reinterpret_cast<const uint8_t*>(fresh.data());
  std::vector<NewWord> words;
  for (size_t k = 0; k < fresh_lines.size(); ++k) {
    const uint32_t from = fresh_lines[k].first;
    const uint32_t end = uint32_t(fresh.find('\n', from));
    dictionary_line::for_each_indexed_word(fimg, from, end, all_words, [&](uint32_t pos) {
      words.push_back({fimg + pos, fresh_lines[k].second + (pos - from)});
    });
  }
  std::sort(words.begin(), words.end(), [](const NewWord& x, const NewWord& y) {
    const int c = compare_keys(x.key, y.key);
    return c != 0 ? c < 0 : x.pos < y.pos;
  });

  // Where each new word goes among the old entries: before the first that
  // sorts after it. The old entries are in order, and a moved position
  // keeps it, so the entries read anew may stay in the search.
  const uint32_t n = d.last_entry;
  auto before = [&](const NewWord& x, uint32_t old_pos) {
    const int c = compare_keys(x.key, img + old_pos);
    return c != 0 ? c < 0 : x.pos < moved(old_pos);
  };
  goes_before_.resize(words.size());  // an old entry, 1 .. n + 1
  word_pos_.resize(words.size());
  // A search per word, a share of the words per core: each reads a few
  // dozen entries all over the index.
  const unsigned searchers = words.size() < 256 ? 1 : worker_count();
  run_in_parallel(searchers, [&](unsigned t) {
    const size_t from = words.size() * t / searchers, to = words.size() * (t + 1) / searchers;
    for (size_t w = from; w < to; ++w) {
      uint32_t lo = w > from ? goes_before_[w - 1] : 1, hi = n + 1;
      while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (before(words[w], d.index[mid])) hi = mid; else lo = mid + 1;
      }
      goes_before_[w] = lo;
      word_pos_[w] = words[w].pos;
    }
  });
  // A share of the old index per core: its entries kept, counted, and the
  // new words among them, so that each share knows where it goes.
  const unsigned parts = n < 65536 ? 1 : worker_count();
  bound_.resize(parts + 1);
  for (unsigned s = 0; s <= parts; ++s) bound_[s] = uint32_t(1 + uint64_t(n) * s / parts);
  bound_[parts] = n + 2;  // the last share takes the words after every entry
  place_.assign(parts + 1, 0);
  first_word_.resize(parts + 1);
  for (unsigned s = 0; s <= parts; ++s) {
    first_word_[s] = size_t(std::lower_bound(goes_before_.begin(), goes_before_.end(), bound_[s]) - goes_before_.begin());
  }
  if (!places) return;
  run_in_parallel(parts, [&](unsigned s) {
    uint64_t count = 0;
    if (touched_.empty()) {
      count = std::min(bound_[s + 1], n + 1) - bound_[s];  // every entry is kept
    } else {
      for (uint32_t e = bound_[s]; e < bound_[s + 1] && e <= n; ++e) count += !read_anew_at(d.index[e]);
    }
    place_[s + 1] = count;
  });
  for (unsigned s = 0; s < parts; ++s) place_[s + 1] += place_[s] + (first_word_[s + 1] - first_word_[s]);
}

uint64_t IndexUpdate::part_room(unsigned s) const {
  return uint64_t(std::min(bound_[s + 1], d_.last_entry + 1) - std::min(bound_[s], d_.last_entry + 1)) +
         (first_word_[s + 1] - first_word_[s]);
}

uint32_t IndexUpdate::moved(uint32_t p) const {
  size_t k = first_edit_[p >> kBlockBits];
  while (k < at_.size() && at_[k] <= p) ++k;
  return uint32_t(p + sum_[k]);
}

bool IndexUpdate::read_anew_at(uint32_t p) const {
  size_t t = first_touched_[p >> kBlockBits];
  while (t < touched_.size() && touched_[t].second < p) ++t;
  return t < touched_.size() && touched_[t].first <= p;
}

template <class Put>
void IndexUpdate::fill(unsigned s, Put put) const {
  constexpr size_t kChunk = 16384;
  uint32_t chunk[kChunk];
  size_t used = 0, done = 0;
  auto add = [&](uint32_t v) {
    chunk[used++] = v;
    if (used == kChunk) {
      put(place_[s] + done, chunk, used);
      done += used;
      used = 0;
    }
  };
  const uint32_t n = d_.last_entry;
  size_t w = first_word_[s];
  for (uint32_t e = bound_[s]; e < bound_[s + 1]; ++e) {
    for (; w < first_word_[s + 1] && goes_before_[w] == e; ++w) add(word_pos_[w]);
    if (e > n) break;
    const uint32_t p = d_.index[e];
    if (touched_.empty() || !read_anew_at(p)) add(moved(p));
  }
  if (used > 0) put(place_[s] + done, chunk, used);
}

EntryPositions updated_index_positions(const Dictionary& d, const std::vector<TextInsertion>& edits, bool all_words) {
  const IndexUpdate update(d, edits, all_words);
  EntryPositions all(update.size());
  run_in_parallel(update.parts(), [&](unsigned s) {
    update.fill(s, [&](uint64_t k, const uint32_t* pos, size_t n) { std::copy(pos, pos + n, all.data() + k); });
  });
  return all;
}

void write_updated_index(IndexWriter& out, const Dictionary& d, const std::vector<TextInsertion>& edits,
                         bool all_words) {
  const IndexUpdate update(d, edits, all_words, false);
  // One block, with room for each share as large as it can be: the shares
  // are not counted first, and are written one after another. Not in large
  // pages: asked for them, the kernel at times stalls a run for tens of
  // milliseconds to make them.
  const unsigned parts = update.parts();
  std::vector<uint64_t> room(parts + 1, 0), made(parts, 0);
  for (unsigned s = 0; s < parts; ++s) room[s + 1] = room[s] + update.part_room(s);
  ZeroBlock block;
  if (!block.allocate(room[parts] * sizeof(uint32_t), false)) fail(message::no_memory("the new index", room[parts] * sizeof(uint32_t)));
  uint32_t* const all = static_cast<uint32_t*>(block.data());
  run_in_parallel(parts, [&](unsigned s) {
    update.fill(s, [&](uint64_t k, const uint32_t* pos, size_t n) {
      std::copy(pos, pos + n, all + room[s] + k);
      made[s] = k + n;
    });
  });
  for (unsigned s = 0; s < parts; ++s) out.add_all(all + room[s], made[s]);
}
