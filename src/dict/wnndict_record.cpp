// The wnndict record: its reading, tokens, mark and order, and its writing.
#include "src/dict/wnndict_record.h"

#include <algorithm>
#include <cstring>

#include "src/dict/compare.h"

namespace wnndict {

namespace {
// Splits wnndict records into a reading and its forms, classes them and writes them. The reading
// is found first, and the tokens are counted from where it ends; forms are those tokens without
// the last. Reader walks a text line by line, remembering the last kana reading it checked so that
// the next can be compared with it. The views returned point into the caller's text, which must
// outlive them.
bool delimits(char c) { return c == ' ' || c == '/'; }
}  // namespace

std::string_view reading_of(std::string_view rec) {
  size_t i = 0;
  while (i < rec.size() && delimits(rec[i])) ++i;
  size_t end = i;
  while (end < rec.size() && !delimits(rec[end])) ++end;
  return rec.substr(i, end - i);
}

// "r /a/b/\n" gives "a", "b" and the line end, so 2 is returned. Slashes in a row are skipped
// together and make no empty token.
int32_t split_tokens(std::string_view rec, std::vector<std::string_view>& tokens) {
  const std::string_view reading = reading_of(rec);
  // Taken from the view's place in the record, so delimiters skipped before the reading are
  // counted too.
  const size_t end = size_t(reading.data() - rec.data()) + reading.size();
  int32_t n = 0;
  for (size_t pos = end < rec.size() ? end + 1 : end;;) {
    pos = rec.find_first_not_of('/', pos);
    if (pos == rec.npos) break;
    size_t stop = rec.find('/', pos);
    if (stop == rec.npos) stop = rec.size();
    if (size_t(n) >= tokens.size()) tokens.resize(tokens.size() * 2);
    tokens[size_t(n)] = rec.substr(pos, stop - pos);
    ++n;
    pos = stop;
  }
  // The last record of a file that does not end with a newline: its line
  // end is missing, not its last form, so the form before the last slash
  // counts as in any other record.
  if (!rec.empty() && rec.back() == '/' && n > 0) {
    if (size_t(n) >= tokens.size()) tokens.resize(tokens.size() * 2);
    tokens[size_t(n)] = rec.substr(rec.size());
    ++n;
  }
  return n - 1;
}

std::vector<std::string_view> forms_of(std::string_view record) {
  std::vector<std::string_view> tokens(4);
  const int32_t last = split_tokens(record, tokens);
  // The last subscript equals the number of tokens before it; 0 and -1 both leave no forms.
  tokens.resize(last > 0 ? size_t(last) : 0);
  return tokens;
}

size_t mark_at(std::string_view r) {
  // In a reading of 6 bytes, offsets 0 and 2 are tested and the character at 4 is not.
  for (size_t i = 0; i + 2 < r.size(); i += 2) {
    if ((unsigned char)r[i] > 0xA5) return i;
  }
  return std::string_view::npos;
}

bool order_checked(std::string_view r) {
  return !r.empty() && is_kana_lead(uint8_t(r[0])) && r.find(kMark) == r.npos;
}

std::string_view checked_form(std::string_view r) { return !r.empty() && r.back() == '\n' ? r.substr(0, r.size() - 1) : r; }

const char* next_line(const char* c, const char* end) {
  const void* nl = memchr(c, '\n', size_t(end - c));
  return nl ? static_cast<const char*>(nl) + 1 : end;
}

const char* oddity_text(Oddity o) {
  switch (o) {
    case Oddity::None: return "";
    case Oddity::Empty: return "empty line";
    case Oddity::NoReading: return "no reading";
    case Oddity::ReadingAlone: return "a reading without forms";
    case Oddity::LeadingBlank: return "blank or slash before the reading";
    case Oddity::NotKana: return "reading not in kana (the merge passes it over)";
    case Oddity::Marked: return "kanji inside the reading (the merge passes it over)";
    case Oddity::NoForm: return "no form after the reading";
  }
  return "";
}

bool Reader::next() {
  if (p_ >= end_) return false;
  const char* next = next_line(p_, end_);
  record_ = std::string_view(p_, size_t(next - p_));
  p_ = next;
  ++line_;
  out_of_order_ = false;
  const std::string_view r = reading();
  // The text still holds a kanji's own lead byte, not kMark, so mark_at has to look for it.
  // Readings passed over here leave last_kana_ as it was.
  if (order_checked(r) && mark_at(r) == r.npos) {
    const std::string_view kana = checked_form(r);
    // Equal readings are in order.
    if (any_kana_ && compare_readings(kana, last_kana_) < 0) out_of_order_ = true;
    // Replaced even when out of order, so the next record is compared with this one.
    last_kana_.assign(kana);
    any_kana_ = true;
  }
  return true;
}

// The first test that applies decides; the emptiness test must precede the look at r[0].
Oddity Reader::oddity() const {
  std::string_view line = record_;
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (line.empty()) return Oddity::Empty;
  const std::string_view r = reading_of(line);
  if (r.empty()) return Oddity::NoReading;
  // The reading is a view into the line, so a different start means delimiters were skipped.
  if (r.data() != line.data()) return Oddity::LeadingBlank;
  if (r.size() == line.size()) return Oddity::ReadingAlone;
  if (!is_kana_lead(uint8_t(r[0]))) return Oddity::NotKana;
  if (mark_at(r) != r.npos) return Oddity::Marked;
  if (forms_of(record_).empty()) return Oddity::NoForm;
  return Oddity::None;
}

// Checks nothing itself; without forms it writes "reading /".
void append_record(std::string& out, std::string_view reading, const std::vector<std::string>& forms) {
  out.append(reading);
  out += " /";
  for (const std::string& f : forms) {
    out += f;
    out += '/';
  }
  out += '\n';
}

bool storable_form(std::string_view s) {
  // The cast keeps EUC-JP bytes from counting as negative, and so as control bytes, where char is
  // signed.
  return !s.empty() && std::none_of(s.begin(), s.end(), [](char c) { return c == '/' || (unsigned char)c < 0x20; });
}

bool storable_reading(std::string_view s) { return storable_form(s) && s.find(' ') == s.npos; }

}  // namespace wnndict
