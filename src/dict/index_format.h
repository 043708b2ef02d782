// The index file: 32-bit entries, least significant byte first; entry 0
// holds the length of the dictionary it was made for, entries 1 .. N the
// image positions (file offset + 1) of the indexed words in key order.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kEntryBytes = 4;

// Whole entries in a file of that many bytes; 1 to 3 bytes past the last
// whole entry are not an entry.
constexpr uint64_t entries_in(uint64_t file_bytes) { return file_bytes / kEntryBytes; }

inline void append_entry(std::string& file, uint32_t v) {
  const char b[kEntryBytes] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  file.append(b, kEntryBytes);
}

// The bytes of an index file: the length, then the positions as given.
inline std::string index_file(uint32_t length, const std::vector<uint32_t>& positions) {
  std::string file;
  file.reserve(kEntryBytes * (positions.size() + 1));
  append_entry(file, length);
  for (uint32_t p : positions) append_entry(file, p);
  return file;
}

// Entries read from the file into memory as they stand, made native.
inline void entries_to_native(uint32_t* entries, size_t n) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t k = 0; k < n; ++k) entries[k] = __builtin_bswap32(entries[k]);
  }
}
