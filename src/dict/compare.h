// How keys compare: kana folding, the 20-byte comparisons, and the binary
// search for the run of index entries that begin with one byte.
#pragma once
#include <cstdint>
#include <string_view>


// The lead byte of a hiragana (0xA4) or katakana (0xA5) character.
constexpr bool is_kana_lead(uint8_t c) { return c == 0xA4 || c == 0xA5; }
// Katakana as hiragana: the lead byte 0xA5 taken as 0xA4.
constexpr uint8_t fold_kana(uint8_t c) { return c == 0xA5 ? 0xA4 : c; }
// A byte of an index key: kana folded, A-Z as a-z.
constexpr uint8_t fold_key_byte(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c | 0x20) : fold_kana(c); }

// Bytes compared of a key or a reading.
constexpr int kKeyBytes = 20;

// Orders two readings as the Wnn merge does: at most 20 bytes, kana folded,
// a zero byte or the end of either ending the comparison (the shorter
// first). The difference of the first unequal bytes, or 0.
int compare_readings(std::string_view a, std::string_view b);

// Compares a search key with the text at an image position: 0 when the
// text begins with the key (at most 20 bytes, kana and case folded), else
// the difference of the first unequal folded bytes.
int compare_key_at(std::string_view key, const uint8_t* text);

