// Large zero-filled blocks for the dictionary image and the index.
#pragma once
#include <cstddef>

// A block of zero bytes, held until the object goes. The image and the
// index are read at random places all over; on huge pages the processor
// finds them without walking page tables for every entry.
class ZeroBlock {
 public:
  ZeroBlock() = default;
  ~ZeroBlock();
  ZeroBlock(const ZeroBlock&) = delete;
  ZeroBlock& operator=(const ZeroBlock&) = delete;

  // False when the memory cannot be had.
  bool allocate(size_t bytes);
  void* data() const { return p_; }

 private:
  void* p_ = nullptr;
  size_t n_ = 0;
};
