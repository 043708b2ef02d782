// Reading the kana-keyed entries of the index for the Wnn merge.
#include "src/functions/kana_entries.h"

#include <string>

namespace {

inline bool is_kana_lead(uint8_t c) { return c == 0xA4 || c == 0xA5; }

// Length of the bytes from p up to the first of the stop bytes or a newline.
size_t field_length(const uint8_t* p, bool stop_at_slash) {
  const uint8_t* q = p;
  for (;; ++q) {
    uint8_t c = *q;
    if (c == ' ' || c == ']' || c == '\n' || (stop_at_slash && c == '/')) return size_t(q - p);
  }
}

}  // namespace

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
  uint32_t p;
  for (;;) {
    d_.prefetch_ahead(entry_);
    trace_cursor(" Getnomik called ");
    p = d_.index[entry_];
    const uint8_t key = d_.image[p];
    if (!is_kana_lead(key)) return false;
    if (key == 0xA4) break;
    ++entry_;  // a katakana-keyed entry is never delivered
  }
  // The reading runs to a blank, "]" or the line end; the image's framing
  // newlines keep both fields inside it.
  const uint8_t* word = d_.image + p;
  reading.assign(reinterpret_cast<const char*>(word), field_length(word, false));
  trace_.line(" Getnomik nomikkana = ", reading);
  const uint8_t* start = word;
  while (start[-1] != '\n') --start;
  headword.assign(reinterpret_cast<const char*>(start), field_length(start, true));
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
