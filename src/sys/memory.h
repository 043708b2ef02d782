// Large zero-filled blocks for the dictionary image and the index.
#pragma once
#include <cstddef>
#include <utility>

// A block of zero bytes, held until the object goes. The image and the
// index are read at random places all over; on huge pages the processor
// finds them without walking page tables for every entry.
class ZeroBlock {
 public:
  ZeroBlock() = default;
  ~ZeroBlock();
  ZeroBlock(const ZeroBlock&) = delete;
  ZeroBlock& operator=(const ZeroBlock&) = delete;
  ZeroBlock(ZeroBlock&& o) noexcept : p_(o.p_), n_(o.n_) { o.p_ = nullptr; }
  ZeroBlock& operator=(ZeroBlock&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    return *this;
  }

  // False when the memory cannot be had.
  bool allocate(size_t bytes);
  void* data() const { return p_; }

 private:
  void* p_ = nullptr;
  size_t n_ = 0;
};
