// Telling a file that is not EUC-JP from one that is: a UTF-16 byte order
// mark, or well-formed UTF-8 with bytes above ASCII, in its first 64 KiB.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class Encoding { Plausible, Utf16, Utf8 };

// The bytes a sniff looks at.
constexpr size_t kSniffBytes = size_t(64) << 10;

// Looks at the first kSniffBytes of the bytes; when there are more than
// that, a UTF-8 sequence cut at that end still counts as well-formed.
Encoding sniff_encoding(std::string_view bytes);

// Fails with the message that names the file, unless it is plausible.
void refuse_foreign_encoding(std::string_view bytes, const std::string& name);

// How an input is read: the menu reads EUC-JP alone and refuses a file
// that looks like UTF-8 or UTF-16; the command line reads a file that looks
// like UTF-8 as UTF-8 (refusing UTF-16), or is told which it is.
enum class InputEncoding { EucJpOnly, Sniffed, Utf8, EucJp };

// The encoding a command line names (--input-encoding): "utf-8" or
// "euc-jp", and "" for each file sniffed; another name is a usage error.
InputEncoding input_encoding_named(const std::string& name);

// Of the bytes p[i] .. p[n - 1], p[i] above ASCII: the length of the
// well-formed UTF-8 sequence that begins there (2 to 4; no overlong form,
// surrogate or code point past U+10FFFF), 0 when none does, or
// kCutSequence when it is well-formed as far as the bytes go.
constexpr size_t kCutSequence = ~size_t(0);
size_t utf8_sequence(const uint8_t* p, size_t i, size_t n);
// True when the text is well-formed UTF-8 with bytes above ASCII.
bool is_utf8_text(std::string_view text);

// The bytes of a file's start that decide its encoding: the sniff's and
// one more, to tell a longer file from one of just that length.
constexpr size_t kSniffWindow = kSniffBytes + 1;

// True when a file whose text begins with `text` (its whole text, or at
// least its first kSniffWindow bytes) is read as UTF-8; fails for one
// refused. The one place the inputs' encodings are decided.
bool read_as_utf8(std::string_view text, const std::string& name, InputEncoding how);

// The text of a JSON string (without its quotes), which must be UTF-8: a
// quote or backslash escaped, a control byte or a byte that begins no
// well-formed sequence (a file name in EUC-JP) written as \u00XX.
std::string json_text(std::string_view s);
