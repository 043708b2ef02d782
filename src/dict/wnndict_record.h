// The wnndict record, the one definition every reader and writer uses: one
// line "reading /form/form/", read as key m's merge reads it.
//
// A record is one line of the text (as a text stream reads it: carriage
// returns dropped, a byte 0x1A ends the file). Its reading is the first run
// of bytes that are neither blank nor slash; the tokens after the byte that
// ends the reading are the runs between slashes, and the last token of a
// complete record is its line end, which is never compared. A reading with
// a kanji (a lead byte above 0xA5) in any character but its last is
// "marked": that byte is taken as 0x01, so that it sorts before every kana
// reading. The merge relies on the kana readings that are not marked coming
// in the order of compare_readings (20 bytes, katakana as hiragana).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wnndict {

// The byte a marked reading holds in place of its kanji's lead byte.
constexpr char kMark = 0x01;

// The reading of a record (with the line end, for a record that holds
// nothing else).
std::string_view reading_of(std::string_view record);

// The slash-separated tokens of a record after its reading's delimiter;
// the last of a complete record is its line end (an empty token for the
// last record of a file without a final newline). Returns the subscript of
// the last token, -1 for none; tokens grows as needed (it must not be empty).
int32_t split_tokens(std::string_view record, std::vector<std::string_view>& tokens);

// The word forms of a record: its tokens but the last.
std::vector<std::string_view> forms_of(std::string_view record);

// Where a reading is marked: the first lead byte above 0xA5 among all its
// characters but the last, at even offsets from its start; npos for none.
size_t mark_at(std::string_view reading);

// A reading whose order the merge relies on: kana, and not marked.
bool order_checked(std::string_view compared_reading);
// It is compared without the line end of a record that has nothing else.
std::string_view checked_form(std::string_view compared_reading);

// The line after the one at c, or end.
const char* next_line(const char* c, const char* end);

// What a reader of wnndict tells of one record besides its reading and
// forms; key m reads each such record all the same.
enum class Oddity {
  None,
  Empty,         // an empty line
  NoReading,     // nothing but blanks and slashes
  ReadingAlone,  // no blank or slash after the reading: no forms
  LeadingBlank,  // blanks or slashes before the reading
  NotKana,       // a reading that does not begin with kana (passed over by the merge)
  Marked,        // a kanji inside a kana reading (passed over by the merge)
  NoForm,        // a reading with a delimiter but no form
};
const char* oddity_text(Oddity o);

// The records of a wnndict text one after another, with the order check of
// key m: next() is false at the end; out_of_order() tells the first record
// whose kana reading sorts below the one before it.
class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // The next record; false at the end of the text.
  bool next();
  std::string_view record() const { return record_; }  // with its newline, when it has one
  std::string_view reading() const { return reading_of(record_); }
  std::vector<std::string_view> forms() const { return forms_of(record_); }
  uint64_t line() const { return line_; }  // counting from 1
  // True when this record's kana reading sorts below the kana reading
  // before it: key m refuses the file at this line.
  bool out_of_order() const { return out_of_order_; }
  Oddity oddity() const;

 private:
  const char* p_;
  const char* end_;
  std::string_view record_;
  uint64_t line_ = 0;
  bool out_of_order_ = false;
  std::string last_kana_;  // the last checked kana reading, as compared
  bool any_kana_ = false;
};

// A record as the converters write one: "reading /form/form/\n".
void append_record(std::string& out, std::string_view reading, const std::vector<std::string>& forms);

// A reading or form that wnndict can hold: not empty, no slash (the
// separator), no control byte; a reading no blank either.
bool storable_form(std::string_view s);
bool storable_reading(std::string_view s);

}  // namespace wnndict
