// Reading wnndict records for the Wnn merge.
#include "src/functions/wnn_reader.h"

#include "src/dict/compare.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"

namespace {

// The end-of-file reading: 0xFF sorts after every kana reading.
constexpr char kSentinel[] = "\xFF";

}  // namespace

// Marks the first lead byte above 0xA5 among all characters but the last.
void WnnReader::mark_illegal_kana() {
  for (size_t i = 0; i + 2 < reading.size(); i += 2) {
    if ((unsigned char)reading[i] > 0xA5) {
      reading[i] = 0x01;
      trace_.line("Illegal kana in wnndict! ", reading);
      return;
    }
  }
}

// The merge takes wnndict as sorted by reading: a kana reading (not marked
// illegal) that sorts below the one before it would make every later entry
// of the dictionary look missing. Other readings are not checked.
void WnnReader::check_order() {
  const uint8_t first = reading.empty() ? 0 : uint8_t(reading[0]);
  if ((first != 0xA4 && first != 0xA5) || reading.find('\x01') != reading.npos) return;
  std::string_view kana = reading;
  if (kana.back() == '\n') kana.remove_suffix(1);
  if (have_kana_ && compare_readings(kana, last_kana_) < 0) fail(message::wnndict_unsorted(in_.name(), line_));
  last_kana_.assign(kana);
  have_kana_ = true;
}

bool WnnReader::next() {
  trace_.text(" Getwnn called\n");
  watched_.check_cursor(1);
  std::string_view line;
  if (!in_.getline(line)) {
    reading.assign(1, kSentinel[0]);
    tokens[0] = kSentinel;
    return false;
  }
  ++line_;
  record_.assign(line);
  watched_.check_cursor(2);

  const std::string_view rec = record_;
  size_t i = rec.find_first_not_of(" /");
  if (i == rec.npos) i = rec.size();
  size_t end = rec.find_first_of(" /", i);
  if (end == rec.npos) end = rec.size();
  last_token = 0;
  reading.assign(rec.substr(i, end - i));
  trace_.line(" wnnkana is: ", reading);
  mark_illegal_kana();
  check_order();
  watched_.check_cursor(3);
  trace_.line(" Getwnn wnnkana = ", reading);

  // The tokens after the reading's delimiter, split at slashes.
  size_t pos = end < rec.size() ? end + 1 : end;
  for (;;) {
    pos = rec.find_first_not_of('/', pos);
    if (pos == rec.npos) break;
    size_t stop = rec.find('/', pos);
    if (stop == rec.npos) stop = rec.size();
    if (size_t(last_token) >= tokens.size()) tokens.resize(tokens.size() * 2);
    tokens[size_t(last_token)] = rec.substr(pos, stop - pos);
    trace_.line(" Getwnn wnnkanj = ", tokens[size_t(last_token)]);
    ++last_token;
    pos = stop;
  }
  --last_token;
  return true;
}
