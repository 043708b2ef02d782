// Large zero-filled blocks, on huge pages where the system has them.
#include "src/sys/memory.h"

#include <sys/mman.h>

ZeroBlock::~ZeroBlock() {
  if (p_) munmap(p_, n_);
}

bool ZeroBlock::allocate(size_t bytes) {
  if (p_) munmap(p_, n_);
  p_ = nullptr;
  n_ = bytes == 0 ? 1 : bytes;
  void* p = mmap(nullptr, n_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
#ifdef MADV_HUGEPAGE
  if (n_ >= (size_t(4) << 20)) madvise(p, n_, MADV_HUGEPAGE);  // a hint; failure changes nothing
#endif
  p_ = p;
  return true;
}
