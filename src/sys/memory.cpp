// Large zero-filled blocks, on huge pages where the system has them, and
// files mapped read-only.
#include "src/sys/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "src/sys/messages.h"
#include "src/sys/signals.h"

ZeroBlock::~ZeroBlock() {
  if (p_) munmap(p_, n_);
}

namespace {
std::atomic<bool> g_last_work{false};
}  // namespace

void run_ends_process() { g_last_work.store(true); }
bool run_is_last_work() { return g_last_work.load(); }

void keep_until_process_end(std::shared_ptr<void> thing) {
  // Held from a static, so that a leak check at the end finds it in use.
  static std::mutex lock;
  static std::vector<std::shared_ptr<void>>* const kept = new std::vector<std::shared_ptr<void>>;
  std::lock_guard<std::mutex> hold(lock);
  kept->push_back(std::move(thing));
}

namespace {

// Lets go of the pages wholly inside [from, to) of the n bytes at p.
void let_go_of_pages(const void* p, size_t n, size_t from, size_t to) {
  to = std::min(to, n);
  if (p && from < to) let_go_of_memory(static_cast<const char*>(p) + from, to - from);
}

}  // namespace

void ZeroBlock::let_go(size_t from, size_t to) { let_go_of_pages(p_, n_, from, to); }

void let_go_of_memory(const void* p, size_t n) {
  const uintptr_t from = reinterpret_cast<uintptr_t>(p), page = page_size();
  const uintptr_t first = (from + page - 1) / page * page, last = (from + n) / page * page;
  if (p && first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

size_t page_size() {
  static const size_t size = size_t(sysconf(_SC_PAGESIZE));
  return size;
}

void ZeroBlock::expect_few_reads() const {
  if (p_) madvise(p_, n_, MADV_RANDOM);  // a hint; failure changes nothing
}

void ZeroBlock::expect_whole_read() const {
  if (!p_) return;
  madvise(p_, n_, MADV_SEQUENTIAL);  // hints; failure changes nothing
#ifdef MADV_POPULATE_READ
  madvise(p_, n_, MADV_POPULATE_READ);
#endif
}

// The block's bytes [from, to), from the start of from's page on; empty
// when there are none.
std::pair<char*, size_t> ZeroBlock::pages(size_t from, size_t to) const {
  from = from / page_size() * page_size();
  to = std::min(to, n_);
  if (!p_ || from >= to) return {nullptr, 0};
  return {static_cast<char*>(p_) + from, to - from};
}

void ZeroBlock::map_now(size_t from, size_t to) const {
  [[maybe_unused]] const auto [at, n] = pages(from, to);
#ifdef MADV_POPULATE_READ
  if (n) madvise(at, n, MADV_POPULATE_READ);  // a hint
#endif
}

bool ZeroBlock::allocate(size_t bytes, bool huge_pages) {
  if (p_) munmap(p_, n_);
  p_ = nullptr;
  n_ = bytes == 0 ? 1 : bytes;
  void* p = mmap(nullptr, n_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
#ifdef MADV_HUGEPAGE
  if (huge_pages && n_ >= (size_t(4) << 20)) madvise(p, n_, MADV_HUGEPAGE);  // a hint; failure changes nothing
#endif
  p_ = p;
  return true;
}

bool ZeroBlock::map_file(int fd, size_t length, size_t at) {
  if (!p_ || length == 0 || at % page_size() != 0 || at + length > n_) return false;
  void* want = static_cast<char*>(p_) + at;
  void* got = mmap(want, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
  if (got == MAP_FAILED) {
    // MAP_FIXED may have replaced the pages already: make them anonymous again.
    mmap(want, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return false;
  }
  return true;
}

bool MappedFile::map(int fd, size_t size, const std::string& name) {
  unmap();
  if (size == 0) return false;
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) return false;
  p_ = static_cast<const char*>(p);
  n_ = size;
  watch_mapping(p_, p_ + n_, message::changed_while_read(name));
  return true;
}

void MappedFile::unmap() {
  if (!p_) return;
  unwatch_mapping(p_);
  munmap(const_cast<char*>(p_), n_);
  p_ = nullptr;
  n_ = 0;
}

void MappedFile::release(size_t from, size_t to) { let_go_of_pages(p_, n_, from, to); }
