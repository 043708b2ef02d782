// Splitting a dictionary into hashed lines, a share of the text per core.
#include "src/functions/entries.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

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
  const char* const img = d.chars();
  const uint32_t end = d.length + 1;  // the closing newline
  // The lines of each part counted first, so that each worker fills its
  // own run of the one array, touching its pages first.
  std::vector<size_t> first(n + 1, 0);
  run_in_parallel(n, [&, img](unsigned t) {
    const char* const stop = img + std::min(bound[t + 1], end);
    size_t lines = 0;
    for (const char* p = img + bound[t]; p < stop; ++lines) {
      p = static_cast<const char*>(memchr(p, '\n', size_t(img + end - p) + 1)) + 1;
    }
    first[t + 1] = lines;
  });
  for (unsigned t = 0; t < n; ++t) first[t + 1] += first[t];
  lines_.resize(first[n]);
  run_in_parallel(n, [&, img](unsigned t) {
    const char* const stop = img + std::min(bound[t + 1], end);
    EntryRef* out = lines_.data() + first[t];
    // Every line ends at a newline: the image's closing one at the last.
    for (const char* p = img + bound[t]; p < stop;) {
      const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(img + end - p) + 1));
      const size_t len = size_t(nl - p) - (nl > p && nl[-1] == '\r');
      const void* slash = memchr(p, dictionary_line::kGlossMark, len);
      size_t k = slash ? size_t(static_cast<const char*>(slash) - p) : len;
      while (k > 0 && (p[k - 1] == ' ' || p[k - 1] == '\t')) --k;
      const std::string_view text(p, len);
      *out++ = {uint32_t(p - img), uint32_t(len), text_hash(text), text_hash(text.substr(0, k))};
      p = nl + 1;
    }
  });
}

std::vector<uint32_t> lines_with_keys(const EntryLines& e, const std::unordered_set<uint64_t>& keys) {
  const unsigned parts = e.size() < 65536 ? 1 : worker_count();
  std::vector<std::vector<uint32_t>> found(parts);
  run_in_parallel(parts, [&](unsigned t) {
    const size_t from = e.size() * t / parts, to = e.size() * (t + 1) / parts;
    for (size_t i = from; i < to; ++i) {
      if (keys.count(e[i].key_hash)) found[t].push_back(uint32_t(i));
    }
  });
  std::vector<uint32_t> all;
  for (const auto& f : found) all.insert(all.end(), f.begin(), f.end());
  return all;
}
