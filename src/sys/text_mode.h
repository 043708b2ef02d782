// Text and binary streams: a text stream stores each newline as carriage
// return and line feed when writing; when reading it drops every carriage
// return and ends at a byte 0x1A. A binary stream passes bytes unchanged.
#pragma once
#include <cstddef>
#include <string_view>

enum class Mode { Text, Binary };

// Translates n bytes in place as a text stream reads them: the bytes from
// the first 0x1A on are dropped (and ended set), and every carriage
// return. Returns the bytes left.
size_t translate_text(char* p, size_t n, bool& ended);
// True when bytes hold something that translation would change.
bool needs_translation(std::string_view bytes);
