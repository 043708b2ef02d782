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
  uint8_t key;
  for (;;) {
    trace_cursor(" Getnomik called ");
    // Checked as the shared merge checks them: every entry passed over
    // where a word may start (the end of the index is no entry), every
    // hiragana entry and the one that ends the run in order after the
    // hiragana entry read before it (the first after the entry before it).
    if (entry_ <= d_.last_entry && !stands_where_a_word_may_start(d_, d_.index[entry_])) {
      index_does_not_fit(d_, entry_, EntryFault::Separator);
    }
    key = d_.image[d_.index[entry_]];  // past the last entry, the image's first byte
    const bool ends = !is_kana_lead(key);
    const uint32_t before = last_read_ ? last_read_ : entry_ - 1;
    if ((ends || key == 0xA4) && before >= 1 && entry_ <= d_.last_entry &&
        !in_builder_order(d_.image, d_.index[before], d_.index[entry_])) {
      index_does_not_fit(d_, entry_, EntryFault::OutOfOrder);
    }
    if (key == 0xA4) last_read_ = entry_;
    if (ends) {
      // The run's end, held to the entry after it; past the last entry,
      // the index must be whole.
      if (entry_ <= d_.last_entry) check_entry_among_neighbours(d_, entry_);
      else check_index_is_whole(d_);
      return false;
    }
    if (key == 0xA4) break;
    ++entry_;  // a katakana-keyed entry is never delivered
  }
  // The reading runs to a blank, "]" or the line end, the headword to a
  // blank, "/" or the line end; the image's framing newlines keep both
  // inside it.
  const KanaWords words = kana_words_at(d_, d_.index[entry_]);
  reading = words.reading;
  trace_.line(" Getnomik nomikkana = ", reading);
  headword = words.headword;
  trace_.line(" Getnomik nomikkanj = ", headword);
  ++entry_;
  trace_cursor(" Getnomik exit");
  return true;
}

void KanaEntries::check_cursor(int16_t checkpoint) const {
  if (!is_kana_lead(d_.image[d_.index[entry_]])) report_corruption(checkpoint);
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
