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

// True when a file whose first bytes are `head` (kSniffBytes + 1 of them,
// fewer for a shorter file) is read as UTF-8; fails for one refused.
bool read_as_utf8(std::string_view head, const std::string& name, InputEncoding how);
