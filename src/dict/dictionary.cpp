// Loading the dictionary image and its index, read by the cores in shares.
#include "src/dict/dictionary.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <vector>

#include "src/sys/encoding.h"
#include "src/dict/image.h"
#include "src/dict/index_file.h"
#include "src/dict/utf8_image.h"
#include "src/parallel/work_crew.h"
#include "src/sys/console.h"
#include "src/sys/errors.h"
#include "src/sys/inputs.h"
#include "src/sys/messages.h"
#include "src/sys/signals.h"

namespace {

// Closes a descriptor on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// When the open file was last modified, in nanoseconds.
int64_t changed_ns(int fd) {
  struct stat sb;
  if (fstat(fd, &sb) != 0) return 0;
  return int64_t(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
}

long long file_length(int fd, bool* regular = nullptr) {
  struct stat sb;
  if (fstat(fd, &sb) != 0) return -1;
  if (regular) *regular = S_ISREG(sb.st_mode);
  return (long long)sb.st_size;
}

// The image mapped from the file, watched for a file that shrinks; null
// when the file cannot be mapped.
uint8_t* map_watched_image(Dictionary& d, int fd, size_t length, const std::string& name) {
  uint8_t* img = map_image(d.image_block, fd, length);
  if (img) watch_mapping(img + 1, img + 1 + length, message::changed_while_read(name));
  return img;
}

// Reads up to n bytes, retrying short reads: at offset off, or from where
// the descriptor stands when off is negative (a pipe). The count read or -1.
long long read_at(int fd, char* p, size_t n, off_t off) {
  size_t got = 0;
  while (got < n) {
    const size_t ask = std::min(n - got, size_t(1) << 30);
    ssize_t k = off < 0 ? ::read(fd, p + got, ask) : ::pread(fd, p + got, ask, off + off_t(got));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return -1;
    if (k == 0) break;
    got += size_t(k);
  }
  return (long long)got;
}

}  // namespace

uint32_t Dictionary::file_length() const { return utf8 ? utf8->file_length() : length; }

uint32_t Dictionary::position_in_file(uint32_t pos) const { return utf8 ? utf8->file_position(pos) : pos; }

void load_image(Dictionary& d, const std::string& name, InputEncoding how, bool keep_faults) {
  Fd f{open_input(name)};
  if (f.fd < 0) fail_file(message::cannot_open_dictionary, name, "cannot open", errno, true);
  bool regular = false;
  long long len = file_length(f.fd, &regular);
  if (len < 0) fail_file(message::cannot_read(name), name, "cannot read", errno);
  d.text_changed_ns = regular ? changed_ns(f.fd) : 0;
  // A pipe or a device tells no size: it is read to its end first.
  std::string streamed;
  if (!regular) {
    if (!read_to_end(f.fd, streamed, kLongestText + 1)) fail_file(message::cannot_read(name), name, "cannot read", errno);
    len = (long long)streamed.size();
  }
  // Positions are 32-bit, and the image needs room beyond the text.
  if ((unsigned long long)len > kLongestText) fail(message::dictionary_too_large);
  const size_t L = size_t(len);
  // A regular file is mapped; anything else (a pipe, a device, an empty
  // file) is read into a block of its own.
  uint8_t* img = regular && L > 0 ? map_watched_image(d, f.fd, L, name) : nullptr;
  if (!img) {
    if (!d.image_block.allocate(image_size(L))) {
      fail_saying(message::no_memory_for_dictionary, message::no_memory("the dictionary " + name, image_size(L)));
    }
    img = static_cast<uint8_t*>(d.image_block.data());
    if (!regular) {
      memcpy(img + 1, streamed.data(), L);
    } else if (read_whole_file(f.fd, img + 1, L) != (long long)L) {
      fail_file(message::cannot_read(name), name, "cannot read", errno ? errno : EIO);
    }
  }
  finish_image(d, img, L, name, how, keep_faults);
}

void finish_image(Dictionary& d, uint8_t* img, size_t length, const std::string& name, InputEncoding how,
                  bool keep_faults) {
  frame_image(img, length);
  d.image = img;
  d.length = uint32_t(length);
  d.text_name = name;
  if (read_as_utf8(std::string_view(d.chars() + 1, length), name, how)) {
    convert_utf8_image(d, keep_faults);
  }
}

Dictionary dictionary_of_text(std::string_view text, InputEncoding how, const std::string& name) {
  if (text.size() > kLongestText) fail(message::dictionary_too_large);
  Dictionary d;
  if (!d.image_block.allocate(image_size(text.size()))) {
    fail_saying(message::no_memory_for_dictionary, message::no_memory("the dictionary " + name, image_size(text.size())));
  }
  uint8_t* img = static_cast<uint8_t*>(d.image_block.data());
  if (!text.empty()) memcpy(img + 1, text.data(), text.size());
  finish_image(d, img, text.size(), name, how, false);
  return d;
}

// Reads up to n bytes of an open file from its start, retrying short
// reads; returns the number read, or -1 on a read error. A large regular
// file is read into fresh memory by the cores, a share each, so that the
// zeroing of new pages and the copying are spread over them.
long long read_whole_file(int fd, void* buf, size_t n) {
  constexpr size_t kShare = size_t(16) << 20;
  struct stat sb;
  if (n < 2 * kShare || fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    return read_at(fd, static_cast<char*>(buf), n, -1);
  }
  const unsigned workers = unsigned(std::min<size_t>(worker_count(), n / kShare));
  // Shares end on 2 MB bounds of memory, so that no huge page is filled by
  // two workers.
  constexpr uintptr_t kAlign = uintptr_t(2) << 20;
  const uintptr_t at = reinterpret_cast<uintptr_t>(buf);
  std::vector<size_t> bound(workers + 1, n);
  bound[0] = 0;
  for (unsigned t = 1; t < workers; ++t) {
    uintptr_t end = (at + n / workers * t + kAlign - 1) & ~(kAlign - 1);
    bound[t] = std::min(n, size_t(end - at));
  }
  std::vector<long long> got(workers, 0);
  run_in_parallel(workers, [&](unsigned t) {
    got[t] = read_at(fd, static_cast<char*>(buf) + bound[t], bound[t + 1] - bound[t], off_t(bound[t]));
  });
  // A file that shrank meanwhile reads as far as its first short share.
  long long total = 0;
  for (unsigned t = 0; t < workers; ++t) {
    if (got[t] < 0) return -1;
    total += got[t];
    if (size_t(got[t]) < bound[t + 1] - bound[t]) break;
  }
  return total;
}

namespace {

// Letting go of pages takes them back one after another on one core, some
// milliseconds for a large dictionary: large runs of them are let go of in
// parts on all of the cores, which takes a fraction of that.
constexpr size_t kLarge = size_t(4) << 20, kPart = size_t(2) << 20;

struct PagesToLetGo {
  ZeroBlock& block;
  size_t from, to;  // bytes of the block
};

void let_go_in_parts(std::initializer_list<PagesToLetGo> runs) {
  const unsigned n = worker_count();
  run_in_parallel(n, [&](unsigned t) {
    for (const PagesToLetGo& r : runs) {
      const size_t per = ((r.to - r.from) / n + kPart) / kPart * kPart;
      r.block.let_go(std::min(r.to, r.from + per * t), std::min(r.to, r.from + per * (t + 1)));
    }
  });
}

}  // namespace

bool Dictionary::let_go_of_entries(uint32_t from, uint32_t to) const {
  if (!index_mapped || to <= from || size_t(to - from) * kEntryBytes < kLarge) return false;
  // The bytes stay as they are: only the pages' memory goes.
  let_go_in_parts({{const_cast<ZeroBlock&>(index_block), size_t(from) * kEntryBytes, size_t(to) * kEntryBytes}});
  return true;
}

Dictionary::~Dictionary() {
  // Unmapping large blocks is faster after the cores have let go of them.
  if (few_reads || image_block.size() + index_block.size() < kLarge) return;
  try {
    let_go_in_parts({{image_block, 0, image_block.size()}, {index_block, 0, index_block.size()}});
  } catch (...) {
    // The blocks are unmapped all the same.
  }
}

Dictionary load_dictionary(const DictionaryFiles& files, Console& con) {
  con.out("\nLoading Dictionary & Index.  Please wait.....\n\n");
  con.flush();
  Dictionary d;
  load_image(d, files.text, files.encoding, files.checks_as_findings);
  char msg[64];
  snprintf(msg, sizeof msg, "Dictionary size: %lu bytes.\n", (unsigned long)d.closing_newline());
  con.out(msg);
  if (files.few_reads) d.expect_few_reads();
  load_index(d, files);
  return d;
}
