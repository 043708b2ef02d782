// razerara-index: builds the index (nomik.zri, or DICT.zri) of a dictionary.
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
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "src/dict/dictionary.h"
#include "src/dict/encoding.h"
#include "src/dict/image.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_format.h"
#include "src/sys/errors.h"
#include "src/sys/memory.h"
#include "src/sys/signals.h"
#include "src/sys/tool_main.h"

namespace {

constexpr Tool kTool = {
    "razerara-index",
    "usage: razerara-index [--all-words] [DICT [INDEX]]\n"
    "Builds the index of the dictionary DICT (default nomik) into INDEX\n"
    "(default DICT.zri, so nomik.zri): its headwords, readings and gloss\n"
    "words, sorted.\n"
    "  --all-words    index the stop words of the glosses too (a, an, the, ...)\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n"};

// The dictionary as an image (image.h): mapped from the file, or read
// where it cannot be mapped.
struct Image {
  ZeroBlock block;
  const uint8_t* img = nullptr;
  uint32_t length = 0;
};

void load_image(const std::string& name, Image& image) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open " + name + ": " + last_reason());
  struct stat sb;
  if (fstat(fd, &sb) != 0) fail("cannot read " + name + ": " + last_reason());
  if (S_ISDIR(sb.st_mode)) fail("cannot read " + name + ": Is a directory");
  unsigned long long len = (unsigned long long)sb.st_size;
  if (len + 1 > 0xFFFFFFFFull - 99) fail(name + ": dictionary too large for 32-bit positions");
  uint8_t* img = S_ISREG(sb.st_mode) && len > 0 ? map_image(image.block, fd, size_t(len)) : nullptr;
  if (img) {
    watch_mapping(img + 1, img + 1 + len, name + " changed while it was read!\n");
  } else {
    if (!image.block.allocate(image_size(size_t(len)))) throw std::bad_alloc();
    img = static_cast<uint8_t*>(image.block.data());
    const long long got = read_whole_file(fd, img + 1, size_t(len));
    if (got < 0) fail("cannot read " + name + ": " + last_reason());
    if (got < (long long)len) fail("cannot read " + name + ": file shorter than its size");
    frame_image(img, size_t(len));
  }
  close(fd);
  refuse_foreign_encoding(std::string_view(reinterpret_cast<const char*>(img) + 1, size_t(len)), name);
  image.img = img;
  image.length = uint32_t(len);
}

void write_index(const std::string& name, uint32_t length, const EntryList& entries) {
  OutputFd out(name);
  std::string buf;
  buf.reserve(1 << 20);
  append_entry(buf, length);
  for (const Entry& e : entries) {
    append_entry(buf, e.pos);
    if (buf.size() >= (1 << 20) - kEntryBytes) {
      out.write(buf.data(), buf.size());
      buf.clear();
    }
  }
  out.write(buf.data(), buf.size());
  out.close();
}

int build(const std::vector<std::string>& args) {
  bool all_words = false;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (a == "--all-words") {
      all_words = true;
    } else if (a.size() > 1 && a[0] == '-') {
      usage_error("unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() > 2) usage_error("too many files");
  const std::string dict = files.size() > 0 ? files[0] : "nomik";
  const std::string index = files.size() > 1 ? files[1] : dict + ".zri";
  Image image;
  load_image(dict, image);
  write_index(index, image.length, index_entries(image.img, image.length, all_words));
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tool_main(kTool, argc, argv, build); }
