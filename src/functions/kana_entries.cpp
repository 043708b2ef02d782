// Reading the kana-keyed entries of the index for the Wnn merge.
#include "src/functions/kana_entries.h"

#include <algorithm>
#include <string>

#include "src/dict/dictionary_line.h"
#include "src/dict/index_file.h"

KanaWords kana_words_at(const Dictionary& d, uint32_t pos) {
  const uint8_t* word = d.image + pos;
  const uint8_t* start = word;
  while (start[-1] != '\n') --start;
  return {std::string_view(reinterpret_cast<const char*>(word), dictionary_line::merge_word_length(word, false)),
          std::string_view(reinterpret_cast<const char*>(start), dictionary_line::merge_word_length(start, true))};
}

KanaEntries::KanaEntries(const Dictionary& d, Trace& trace, uint32_t first) : d_(d), trace_(trace), entry_(first) {
  // The entry before the run, as the shared walk holds it.
  if (first >= 2 && first <= d.last_entry + 1) check_entry_among_neighbours(d, first - 1);
}

// Looks up entries first .. first + batch size - 1 (and never past the one
// after the last, which reads as position 0), on the cores when there are
// many. Batches grow, so that a short kana run costs little.
void KanaEntries::find_batch(uint32_t first) {
  const uint64_t end = std::min<uint64_t>(uint64_t(first) + batch_size_, uint64_t(d_.last_entry) + 2);
  batch_first_ = first;
  batch_.resize(size_t(end - first));
  const uint64_t n = end - first;
  const unsigned parts = n < 16384 ? 1 : unsigned(std::min<uint64_t>(worker_count(), n / 4096));
  part_text_.resize(std::max<size_t>(part_text_.size(), parts));
  auto look_up_part = [&](unsigned part, uint64_t from, uint64_t to) {
    std::string& text = part_text_[part];
    text.clear();
    for (uint64_t e = from; e < to; ++e) {
      d_.prefetch_ahead(uint32_t(std::min<uint64_t>(e, d_.last_entry)));
      Found& f = batch_[size_t(e - first)];
      const uint8_t* word = d_.image + d_.index[e];
      f.key = *word;
      if (f.key != 0xA4) continue;
      const KanaWords words = kana_words_at(d_, d_.index[e]);
      f.part = part;
      f.text = uint32_t(text.size());
      f.reading_len = uint32_t(words.reading.size());
      f.head_len = uint32_t(words.headword.size());
      text.append(words.reading);
      text.append(words.headword);
    }
  };
  auto look_up = [&](uint64_t from, uint64_t to) { look_up_part(0, from, to); };
  if (parts <= 1) {
    look_up(first, end);
  } else {
    run_in_parallel(parts, [&](unsigned t) { look_up_part(t, first + n * t / parts, first + n * (t + 1) / parts); });
  }
  batch_size_ = std::min<uint32_t>(batch_size_ * 2, 1u << 18);
}

const KanaEntries::Found& KanaEntries::found(uint32_t entry) {
  if (entry < batch_first_ || entry - batch_first_ >= batch_.size()) find_batch(entry);
  return batch_[entry - batch_first_];
}

// "it = %ld jindex[it] is %ld db is %c" of the trace lines.
void KanaEntries::trace_cursor(const char* head) const {
  if (!trace_.on) return;
  const uint32_t p = d_.index[entry_];
  std::string line = head;
  line += " it = " + std::to_string(entry_) + " jindex[it] is " + std::to_string(p) + " db is ";
  line += char(d_.image[p]);
  line += '\n';
  trace_.con.out(line);
}

bool KanaEntries::next() {
  const Found* f;
  for (;;) {
    trace_cursor(" Getnomik called ");
    // Checked as the shared merge checks them: every entry passed over
    // where a word may start (the end of the index is no entry), every
    // hiragana entry and the one that ends the run in order after the
    // hiragana entry read before it (the first after the entry before it).
    if (entry_ <= d_.last_entry && !stands_where_a_word_may_start(d_, d_.index[entry_])) {
      index_does_not_fit(d_, entry_, EntryFault::Separator);
    }
    f = &found(entry_);
    const bool ends = !is_kana_lead(f->key);
    const uint32_t before = last_read_ ? last_read_ : entry_ - 1;
    if ((ends || f->key == 0xA4) && before >= 1 && entry_ <= d_.last_entry &&
        !in_builder_order(d_.image, d_.index[before], d_.index[entry_])) {
      index_does_not_fit(d_, entry_, EntryFault::OutOfOrder);
    }
    if (f->key == 0xA4) last_read_ = entry_;
    if (ends) {
      // The run's end, held to the entry after it; past the last entry,
      // the index must be whole.
      if (entry_ <= d_.last_entry) check_entry_among_neighbours(d_, entry_);
      else check_index_is_whole(d_);
      return false;
    }
    if (f->key == 0xA4) break;
    ++entry_;  // a katakana-keyed entry is never delivered
  }
  // The reading runs to a blank, "]" or the line end, the headword to a
  // blank, "/" or the line end; the image's framing newlines keep both
  // inside it.
  const char* text = part_text_[f->part].data() + f->text;
  reading = std::string_view(text, f->reading_len);
  trace_.line(" Getnomik nomikkana = ", reading);
  headword = std::string_view(text + f->reading_len, f->head_len);
  trace_.line(" Getnomik nomikkanj = ", headword);
  ++entry_;
  trace_cursor(" Getnomik exit");
  return true;
}

void KanaEntries::check_cursor(int16_t checkpoint) const {
  // From the batch when it holds the cursor; a new batch here would move
  // the words that reading and headword show.
  const bool held = entry_ >= batch_first_ && entry_ - batch_first_ < batch_.size();
  const uint8_t key = held ? batch_[entry_ - batch_first_].key : d_.image[d_.index[entry_]];
  if (!is_kana_lead(key)) report_corruption(checkpoint);
}

void KanaEntries::report_corruption(int16_t checkpoint) const {
  const uint32_t p = d_.index[entry_];
  // The window P-10 .. P+10, begun no earlier than the image's first byte.
  const uint32_t from = p < 10 ? 0 : p - 10;
  std::string window;
  for (uint32_t q = from; q <= p + 10 && d_.image[q] != 0; ++q) window += char(d_.image[q]);
  std::string line = "Corruption at " + std::to_string(checkpoint) + ". it = " + std::to_string(entry_) +
                     " jindex[it] = " + std::to_string(p) + " db = ";
  line += char(d_.image[p]);
  line += " str = " + window + "\n";
  trace_.con.out(line);
  trace_.on = true;
}
