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
