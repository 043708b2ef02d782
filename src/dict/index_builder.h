// The one index builder: which words of a dictionary the index holds, and
// their order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An indexed word: the first 12 bytes of its key and its image position.
struct Entry {
  uint64_t k0;  // key bytes 0..7, most significant first
  uint32_t k1;  // key bytes 8..11
  uint32_t pos;
};

// The 20-byte key at pos: every byte from the line's newline on is 0.
void key_at(const uint8_t* img, uint32_t pos, uint8_t key[20]);

// True when a's word sorts before b's: by key, then by position.
bool entry_less(const uint8_t* img, const Entry& a, const Entry& b);

// Memory for entries that is not cleared first: the workers that fill it
// are the first to touch its pages, each its own.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnclearedAllocator<U>;
  };
  UnclearedAllocator() = default;
  template <class U>
  UnclearedAllocator(const UnclearedAllocator<U>&) {}
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using EntryList = std::vector<Entry, UnclearedAllocator<Entry>>;

// The entries of an image (image.h) of a text of `length` bytes, in text
// order of their positions.
EntryList collect_entries(const uint8_t* img, uint32_t length, bool all_words);

// The same entries in index order, made and sorted on the machine's cores.
EntryList index_entries(const uint8_t* img, uint32_t length, bool all_words);

// The bytes of the index file of a dictionary held in memory.
std::string build_index_file(std::string_view dict, bool all_words);
