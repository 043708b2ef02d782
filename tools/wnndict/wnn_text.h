// Wnn's text dictionary as dtoa writes it and atod reads it: the header
// (\comment, \total, \dic_no, \hinsi and its block), entry lines "reading
// form hinsi frequency [comment]" with dtoa's escapes, and the names of a
// hinsi.data table.
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/wnndict/records.h"

namespace wnn_text {

constexpr long kLowestFreq = -1, kHighestFreq = 2063;  // what Wnn keeps; -1 is never offered
constexpr size_t kLongestLine = 1023;                  // what atod reads of a line
constexpr size_t kLongestForm = 255;                   // of a form as atod reads it, escaped: it drops longer
constexpr size_t kAtodDefaultRoom = 65000;             // entries before atod needs -s N
extern const char kDefaultHinsi[];                     // 名詞, the noun
extern const char kDefaultHinsiData[];                 // where Wnn keeps its table

// A word as atod reads it: "\0" and one or two octal digits is that byte,
// "\" and any other byte is that byte, and a "\" that ends the word is
// dropped (dtoa ends an octal escape with one: "\040\").
std::string unescape(std::string_view word);
// The same written the way dtoa writes it: a blank or control byte as
// "\0oo\", a backslash or DEL after a backslash.
std::string escape(std::string_view word);

// The entries of a Wnn text dictionary, named `file` in messages, added to
// the records; returns how many could not be held in wnndict (a slash,
// blank or control byte). A malformed line ends the run naming it.
size_t read_entries(const std::string& file, std::string_view text, Records& records);

// The part-of-speech names of a hinsi.data table: the first word of each
// line after the line "@", comments (";") left out.
std::set<std::string> hinsi_names(const std::string& file, std::string_view text);

// The text dictionary of the pairs for atod: \comment, \total (the sum of
// the frequencies), one entry line a pair.
std::string write(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& hinsi, long freq);

// A whole number in [lo, hi], or -2 for anything else.
long parse_number(std::string_view s, long lo, long hi);

}  // namespace wnn_text
