// Splitting a dictionary into hashed lines, a share of the text per core.
#include "src/functions/entries.h"

#include <cstring>

#include "src/dict/index_words.h"
#include "src/parallel/work_crew.h"

uint64_t text_hash(std::string_view s) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = 0x243F6A8885A308D3ull ^ (s.size() * kMul);
  const char* p = s.data();
  size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t x;
    memcpy(&x, p, 8);
    h = (h ^ x) * kMul;
    h ^= h >> 29;
  }
  uint64_t x = 0;
  memcpy(&x, p, n);
  h = (h ^ x) * kMul;
  h ^= h >> 32;
  return h * kMul;
}

EntryLines::EntryLines(const Dictionary& d) : d_(d) {
  const std::vector<uint32_t> bound = line_chunks(d.image, d.length);
  const unsigned n = unsigned(bound.size() - 1);
  std::vector<std::vector<EntryRef>> parts(n);
  const char* const img = d.chars();
  const uint32_t end = d.length + 1;  // the closing newline
  run_in_parallel(n, [&](unsigned t) {
    std::vector<EntryRef>& out = parts[t];
    for (uint32_t at = bound[t]; at < bound[t + 1] && at < end;) {
      const char* nl = static_cast<const char*>(memchr(img + at, '\n', size_t(end - at) + 1));
      const uint32_t stop = uint32_t(nl - img);
      const std::string_view text = entry_line::text_of(std::string_view(img + at, stop - at));
      out.push_back({at, uint32_t(text.size()), text_hash(text), text_hash(entry_line::key_of(text))});
      at = stop + 1;
    }
  });
  size_t total = 0;
  for (const auto& p : parts) total += p.size();
  lines_.reserve(total);
  for (const auto& p : parts) lines_.insert(lines_.end(), p.begin(), p.end());
}
