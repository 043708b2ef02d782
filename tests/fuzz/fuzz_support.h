// What the fuzz targets share: cutting an input into its parts, a
// dictionary held in memory, and the assertion that ends a run as a crash.
#pragma once
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <map>

#include "src/dict/dictionary.h"
#include "src/dict/entry_line.h"
#include "src/sys/out_file.h"
#include "src/sys/replaced_files.h"
#include "src/dict/image.h"
#include "src/dict/index_file.h"

namespace fuzz {

// The part of rest before marker, rest going on after it; all of rest
// when it holds no marker.
inline std::string_view cut(std::string_view& rest, std::string_view marker) {
  const size_t at = rest.find(marker);
  const std::string_view part = rest.substr(0, at);
  rest = at == rest.npos ? std::string_view() : rest.substr(at + marker.size());
  return part;
}

// The targets that run the whole tool work in a folder of their own, made
// under TMPDIR and entered once; each run writes its files there afresh.
inline std::string enter_own_folder() {
  const char* tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/razerara-fuzz-XXXXXX";
  if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) abort();
  return folder;
}
inline void clear_folder() {
  DIR* d = opendir(".");
  if (!d) abort();
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) unlink(e->d_name);
  }
  closedir(d);
}
inline void write_file(const char* name, std::string_view s) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(s.data(), std::streamsize(s.size()));
}
inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each key's line texts in order, by a plain reading of the lines (the
// key: the text before the first slash), for the entry commands' targets.
inline std::map<std::string, std::vector<std::string>> keyed_lines(std::string_view text) {
  std::map<std::string, std::vector<std::string>> keys;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == text.npos) nl = text.size();
    const std::string_view line = entry_line::text_of(text.substr(at, nl - at));
    keys[std::string(entry_line::key_of(line))].emplace_back(line);
    at = nl + 1;
  }
  return keys;
}

// What write(out) writes to a file of the folder, once the run commits it.
template <class Write>
std::string written_by(Write&& write) {
  {
    OutFile out;
    if (!out.open(OutputName("out"), Mode::Binary)) abort();
    write(out);
    out.close();
    commit_replacements();
  }
  return read_file("out");
}

// protobuf's wire format read a field at a time.
struct ProtoReader {
  std::string_view s;
  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; !s.empty(); shift += 7) {
      const uint8_t b = uint8_t(s[0]);
      s.remove_prefix(1);
      v |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    return v;
  }
  // The next field: its number, and its bytes or its number.
  bool next(unsigned& field, std::string_view& bytes, uint64_t& number) {
    if (s.empty()) return false;
    const uint64_t key = varint();
    field = unsigned(key >> 3);
    if ((key & 7) == 2) {
      const size_t n = size_t(varint());
      bytes = s.substr(0, n);
      s.remove_prefix(n < s.size() ? n : s.size());
    } else {
      number = varint();
    }
    return true;
  }
};

// A property that must hold: its failure is a crash the fuzzer keeps.
#define FUZZ_ASSERT(cond)                                                            \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      fprintf(stderr, "fuzz assertion failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      abort();                                                                       \
    }                                                                                \
  } while (0)

// A dictionary and its index in memory, as the loader leaves them.
struct HeldDictionary {
  std::vector<uint8_t> image;
  std::vector<uint32_t> entries;
  Dictionary d;
  HeldDictionary(std::string_view text, std::string_view index_file) : image(image_of(text)) {
    const size_t n = entries_in(index_file.size());
    entries.resize(n + 1, 0);  // the entry after the last reads 0
    for (size_t k = 0; k < n; ++k) entries[k] = entry_of(index_file, k);
    d.image = image.data();
    d.length = uint32_t(text.size());
    d.index = entries.data();
    d.index_entries = n;
    d.last_entry = n == 0 ? 0 : uint32_t(n - 1);
  }
};

}  // namespace fuzz
