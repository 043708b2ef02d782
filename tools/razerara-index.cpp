// razerara-index: builds the index nomik.zri of a dictionary.
//
// The index is entry 0 (the dictionary's length) followed by the 32-bit
// image positions (file offset + 1) of the indexed words, least significant
// byte first, ascending by the 20-byte key at each position: the bytes from
// the position on, every byte from the line's newline on taken as 0, 0xA5
// taken as 0xA4 and A-Z as a-z, compared unsigned; equal keys by position.
//
// Indexed are, in every line: the headword (the line's first byte); the
// reading (the byte after the first "[" standing before the first "/");
// and in the glosses every run of two or more ASCII letters that starts
// after a byte that is no letter or digit, unless it is a stop word.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tools/index_keys.h"

namespace {

const char* g_prog = "razerara-index";

[[noreturn]] void Die(const std::string& what) {
  fprintf(stderr, "%s: %s\n", g_prog, what.c_str());
  exit(1);
}

std::string Reason() { return strerror(errno); }

void Usage(FILE* to) {
  fprintf(to,
          "usage: razerara-index [--all-words] [DICT [INDEX]]\n"
          "Builds the index of the dictionary DICT (default nomik) into INDEX\n"
          "(default nomik.zri): its headwords, readings and gloss words, sorted.\n"
          "  --all-words  index the stop words of the glosses too (a, an, the, ...)\n");
}

// The dictionary as an image: '\n', the text, '\n', then zero bytes.
std::vector<uint8_t> LoadImage(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die("cannot open " + name + ": " + Reason());
  struct stat sb;
  if (fstat(fd, &sb) != 0) Die("cannot read " + name + ": " + Reason());
  if (S_ISDIR(sb.st_mode)) Die("cannot read " + name + ": Is a directory");
  unsigned long long len = (unsigned long long)sb.st_size;
  if (len + 1 > 0xFFFFFFFFull - 99) Die(name + ": dictionary too large for 32-bit positions");
  std::vector<uint8_t> img;
  try {
    img.assign(size_t(len) + kImagePad, 0);
  } catch (const std::bad_alloc&) {
    Die(name + ": out of memory");
  }
  size_t got = 0;
  while (got < len) {
    ssize_t n = read(fd, img.data() + 1 + got, size_t(len) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Die("cannot read " + name + ": " + Reason());
    if (n == 0) Die("cannot read " + name + ": file shorter than its size");
    got += size_t(n);
  }
  close(fd);
  img[0] = '\n';
  img[size_t(len) + 1] = '\n';
  return img;
}

void WriteIndex(const std::string& name, uint32_t length, const std::vector<Entry>& entries) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Die("cannot create " + name + ": " + Reason());
  std::vector<uint8_t> buf;
  buf.reserve(1 << 20);
  auto put = [&](uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    buf.insert(buf.end(), b, b + 4);
  };
  auto drain = [&] {
    size_t done = 0;
    while (done < buf.size()) {
      ssize_t n = write(fd, buf.data() + done, buf.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Die("cannot write " + name + ": " + Reason());
      done += size_t(n);
    }
    buf.clear();
  };
  put(length);
  for (const Entry& e : entries) {
    put(e.pos);
    if (buf.size() >= (1 << 20) - 4) drain();
  }
  drain();
  if (close(fd) != 0) Die("cannot write " + name + ": " + Reason());
}

}  // namespace

int main(int argc, char** argv) {
  bool all_words = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    }
    if (a == "--all-words") {
      all_words = true;
    } else if (a.size() > 1 && a[0] == '-') {
      fprintf(stderr, "%s: unknown option %s\n", g_prog, argv[i]);
      Usage(stderr);
      return 1;
    } else {
      files.emplace_back(a);
    }
  }
  if (files.size() > 2) {
    Usage(stderr);
    return 1;
  }
  const std::string dict = files.size() > 0 ? files[0] : "nomik";
  const std::string index = files.size() > 1 ? files[1] : "nomik.zri";
  std::vector<uint8_t> img = LoadImage(dict);
  const uint32_t length = uint32_t(img.size() - kImagePad);
  std::vector<Entry> entries;
  try {
    entries = CollectEntries(img.data(), length, all_words);
  } catch (const std::bad_alloc&) {
    Die(dict + ": out of memory");
  }
  SortEntries(img.data(), entries);
  WriteIndex(index, length, entries);
  return 0;
}
