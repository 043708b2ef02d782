// The words an index holds and their order, for razerara-index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Zero bytes after the image's closing newline: room for a 20-byte key.
constexpr size_t kImagePad = 40;

// An indexed word: the first 12 bytes of its key and its image position.
struct Entry {
  uint64_t k0;  // key bytes 0..7, most significant first
  uint32_t k1;  // key bytes 8..11
  uint32_t pos;
};

// The key byte of the 20-byte comparison key: 0xA5 as 0xA4, A-Z as a-z.
inline uint8_t FoldKeyByte(uint8_t c) { return c == 0xA5 ? 0xA4 : (c >= 'A' && c <= 'Z') ? uint8_t(c | 0x20) : c; }

// The 20-byte key at pos: every byte from the line's newline on is 0.
void KeyAt(const uint8_t* img, uint32_t pos, uint8_t key[20]);

// True when a's word sorts before b's: by key, then by position.
bool EntryLess(const uint8_t* img, const Entry& a, const Entry& b);

// The entries of the image img (positions 1 to length hold the text, with
// a newline at 0 and at length + 1), in text order of their positions.
std::vector<Entry> CollectEntries(const uint8_t* img, uint32_t length, bool all_words);

// Sorts into index order, using the machine's cores.
void SortEntries(const uint8_t* img, std::vector<Entry>& entries);

// The bytes of the index file for a dictionary held in memory: entry 0
// holds its length, then the sorted positions.
std::string IndexFileBytes(std::string_view dict, bool all_words);
