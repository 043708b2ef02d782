#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dict/dict.h"
#include "shell/exit.h"
#include "shell/parallel.h"
#include "shell/state.h"

namespace {

// Closes a descriptor on every way out of DicLoad.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

long long FileLength(int fd) {
  struct stat sb;
  if (fstat(fd, &sb) != 0) return -1;
  return (long long)sb.st_size;
}

void LoadImage(State& st) {
  Fd f{open(st.Dname, O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) {
    st.con.out("\nCannot open dictionary file\n");
    throw ProcessExit{1, ""};
  }
  long long len = FileLength(f.fd);
  if (len < 0) Fail(std::string("Cannot read ") + st.Dname + "! \n");
  // Positions are 32-bit and the block needs 100 bytes beyond the text.
  if ((unsigned long long)len + 1 > 0xFFFFFFFFull - 99) Fail("Dictionary too large! \n");
  size_t L = size_t(len);
  if (!st.db_block.allocate(L + 100)) Fail("farcalloc() for dictionary failed.\n");
  st.db = static_cast<uint8_t*>(st.db_block.data());
  if (ReadWholeFile(f.fd, st.db + 1, L) != (long long)L) Fail(std::string("Cannot read ") + st.Dname + "! \n");
  st.diclen = uint32_t(L + 1);
  st.dbyte = st.diclen;
  st.db[st.diclen] = '\n';
  st.db[0] = '\n';
  char msg[64];
  snprintf(msg, sizeof msg, "Dictionary size: %lu bytes.\n", (unsigned long)st.dbyte);
  st.con.out(msg);
}

void LoadIndex(State& st) {
  Fd f{open(st.ZRIname, O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) Fail("Cannot open nomik.zri! \n");
  long long indlen = FileLength(f.fd);
  if (indlen < 0) Fail(std::string("Cannot read ") + st.ZRIname + "! \n");
  unsigned long long entries = (unsigned long long)indlen / 4;
  if (entries > 0xFFFFFFFFull) Fail("farcalloc() for index table failed.\n");
  size_t bytes = size_t(entries) * 4;
  // 100 spare bytes: the entry after the last one reads as 0.
  if (!st.jindex_block.allocate(bytes + 100)) Fail("farcalloc() for index table failed.\n");
  st.jindex = static_cast<uint32_t*>(st.jindex_block.data());
  if (ReadWholeFile(f.fd, st.jindex, bytes) != (long long)bytes) {
    Fail(std::string("Cannot read ") + st.ZRIname + "! \n");
  }
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t k = 0; k < entries; ++k) st.jindex[k] = __builtin_bswap32(st.jindex[k]);
  }
  // A file shorter than one entry is an index without entries.
  st.indptr = entries == 0 ? 0 : uint32_t(entries - 1);
}

// The first entry of k .. end - 1 that points outside the text, or 0.
uint32_t FirstEntryOutside(const State& st, uint32_t k, uint32_t end) {
  const uint32_t L = st.diclen - 1;
  for (; k < end; ++k) {
    uint32_t p = st.jindex[k];
    if (p - 1 >= L) return k;  // p < 1 or p > L
  }
  return 0;
}

// Every consumer relies on each entry pointing inside the text.
void CheckIndex(State& st) {
  const uint64_t entries = st.indptr;  // entries 1 .. indptr
  const unsigned workers = entries < (1u << 22) ? 1 : Workers();
  std::vector<uint32_t> bad(workers, 0);
  Parallel(workers, [&](unsigned t) {
    uint32_t from = uint32_t(1 + entries * t / workers), to = uint32_t(1 + entries * (t + 1) / workers);
    bad[t] = FirstEntryOutside(st, from, to);
  });
  for (uint32_t k : bad) {
    if (k != 0) {
      char msg[96];
      snprintf(msg, sizeof msg, "Index entry %lu points outside the dictionary! \n", (unsigned long)k);
      Fail(msg);
    }
  }
}

}  // namespace

void DicLoad(State& st) {
  st.con.out("\nLoading Dictionary & Index.  Please wait.....\n\n");
  LoadImage(st);
  LoadIndex(st);
  CheckIndex(st);
}
