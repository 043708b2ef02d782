// The lines and blank-separated fields of the converters' text formats.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The lines of a text, without their line ends (LF, CR LF, or a CR alone).
std::vector<std::string_view> text_lines(std::string_view text);
// Fields split by any run of blanks and tabs.
std::vector<std::string_view> fields(std::string_view line);
// Ends the run with "FILE:LINE: WHY".
[[noreturn]] void malformed(const std::string& file, size_t line, const std::string& why);
