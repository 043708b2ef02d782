// The index file, the one module that knows it: 32-bit entries, least
// significant byte first; entry 0 holds the length of the dictionary it was
// made for, entries 1 .. N the image positions (file offset + 1) of the
// indexed words in key order. Its layout, its loading beside the image
// (mapped, or read whole from a pipe or device), its checks and its writing.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/files.h"

class Dictionary;
struct DictionaryFiles;

constexpr size_t kEntryBytes = 4;

// Whole entries in a file of that many bytes; 1 to 3 bytes past the last
// whole entry are not an entry.
constexpr uint64_t entries_in(uint64_t file_bytes) { return file_bytes / kEntryBytes; }

inline void append_entry(std::string& file, uint32_t v) {
  const char b[kEntryBytes] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  file.append(b, kEntryBytes);
}

// Entry k of the bytes of an index file.
inline uint32_t entry_of(std::string_view file, size_t k) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(file.data()) + k * kEntryBytes;
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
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

// Loads the index of files.index into d, whose image is loaded: a regular
// file of whole entries is mapped (the entry after the last reads 0), any
// other file read whole. Checks that entry 0 holds the dictionary's length
// and that every entry points inside the text; a failure ends the run.
void load_index(Dictionary& d, const DictionaryFiles& files);

// Writes an index file: entry 0, then each position as it is added; the
// file replaces its old one when the run succeeds ("-" is standard output).
class IndexWriter {
 public:
  IndexWriter(const std::string& name, uint32_t length);
  void add(uint32_t pos) {
    append_entry(buf_, pos);
    if (buf_.size() >= kFlushBytes) flush();
  }
  void close();

 private:
  static constexpr size_t kFlushBytes = size_t(1) << 20;
  void flush();
  std::string buf_;
  OutFile out_;
};
