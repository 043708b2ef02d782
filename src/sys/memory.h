// Large zero-filled blocks for the dictionary image and the index, files
// mapped into them or on their own in place of a copy, and memory left
// uncleared for the workers that fill it.
#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// The size of a page of memory, and n rounded up to whole pages.
size_t page_size();
inline size_t round_up_to_pages(size_t n) { return (n + page_size() - 1) / page_size() * page_size(); }

// Gives the whole pages inside the n bytes at p back to the system, memory
// about to be freed: freeing a large block takes one core, while its pages
// are let go of on many at once. They read as zeros afterwards.
void let_go_of_memory(const void* p, size_t n);

// Bytes kept in blocks that never move, for texts made a piece at a time
// and pointed into: a new block, of at least `block` bytes, when the last
// has less room than asked.
class ByteBlocks {
 public:
  explicit ByteBlocks(size_t block = size_t(1) << 20) : block_(block) {}
  // Room for n bytes at the end of the last block.
  char* room(size_t n) {
    if (left_ < n) {
      left_ = n > block_ ? n : block_;
      room_ = blocks_.emplace_back(Block{std::unique_ptr<char[]>(new char[left_]), left_}).bytes.get();
    }
    return room_;
  }
  // The first n bytes of the room are kept.
  void take(size_t n) {
    room_ += n;
    left_ -= n;
  }
  // Gives the blocks' pages back (let_go_of_memory), the blocks about to go.
  void let_go() const {
    for (const Block& b : blocks_) let_go_of_memory(b.bytes.get(), b.size);
  }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size;
  };
  std::vector<Block> blocks_;
  char* room_ = nullptr;
  size_t left_ = 0;
  size_t block_;
};

// Asks for the cache line at p, to be read soon. GCC drops a
// __builtin_prefetch behind a test, or in a function it takes for one
// without effects; on x86-64 the instruction is written out instead.
inline void prefetch(const void* p) {
#if defined(__x86_64__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

// A file mapped whole and read-only in place of a copy, and watched (see
// watch_mapping): a read past the end of a file that shrinks under the run
// ends it with "NAME changed while it was read!".
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { unmap(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the first `size` bytes (more than 0) of an open file; false when
  // it cannot be mapped.
  bool map(int fd, size_t size, const std::string& name);
  void unmap();
  bool mapped() const { return p_ != nullptr; }
  const char* data() const { return p_; }
  size_t size() const { return n_; }
  // Lets go of the pages wholly inside [from, to): they count as the run's
  // memory until then, and come back from the file when read again.
  void release(size_t from, size_t to);

 private:
  const char* p_ = nullptr;
  size_t n_ = 0;
};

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

  // False when the memory cannot be had. A block that a file will be
  // mapped into gets no huge pages.
  bool allocate(size_t bytes, bool huge_pages = true);
  void* data() const { return p_; }
  size_t size() const { return p_ ? n_ : 0; }
  // Lets go of the pages wholly inside [from, to) (gives their memory back
  // to the system while the addresses stay) before the block goes:
  // unmapping a large block takes one core, while parts of it are let go
  // of on many at once. The pages read as zeros (or as the mapped file)
  // again afterwards.
  void let_go(size_t from, size_t to);
  // Tells the system that a few places of the block will be read: each
  // read maps its own page alone, not the pages around it too.
  void expect_few_reads() const;
  // A block about to be read whole after all (where few reads were
  // expected): its pages mapped at once, not one by one as they are read.
  void expect_whole_read() const;
  // Maps the pages of bytes [from, to) of the block now, as their reading
  // would: a share of the block per core, before one thread reads it all.
  void map_now(size_t from, size_t to) const;
  // Maps `length` bytes of the file, from its start, over the block from
  // byte `at` (a multiple of the page size) on, private and writable: a
  // byte written changes only this process's copy of its page, and the
  // bytes from the file's end to its page's end read as zero. False when
  // the file cannot be mapped; the block is then as it was.
  bool map_file(int fd, size_t length, size_t at);

 private:
  std::pair<char*, size_t> pages(size_t from, size_t to) const;
  void* p_ = nullptr;
  size_t n_ = 0;
};

// A program whose run is the last work of its process says so at its
// start. Blocks that a run is done with at its end may then be left to the
// process's end, when the system takes them back at once, rather than let
// go of while the crew's threads live, when each costs every core the crew
// ran on a flush of its page tables' cache. That is quicker for a few
// blocks used again and again (the Mozc text's); many pages written once
// are given back one by one at the end, on one core, and are better let
// go of on the cores. The menu and the server, which go on after a run,
// give the memory back as they go.
void run_ends_process();
bool run_is_last_work();
// At the end of a run: a thing that holds large memory (a block, a vector)
// is left to the process's end where the run is its last work (moved to a
// place that stays reachable and is never freed), else it stays as it is.
// Returns whether it was left.
void keep_until_process_end(std::shared_ptr<void> thing);
template <class T>
bool leave_to_process_end(T& thing) {
  if (!run_is_last_work()) return false;
  keep_until_process_end(std::make_shared<T>(std::move(thing)));
  return true;
}

// An allocator whose elements are not cleared when made without a value:
// memory that workers fill is first touched by them, each its own part,
// and never twice.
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
