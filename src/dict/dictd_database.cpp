// dictd's index lines and dictzip's compression.
#include "src/dict/dictd_database.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "src/parallel/bucket_places.h"
#include "src/parallel/work_crew.h"
#include "src/sys/memory.h"
#include "src/sys/errors.h"

namespace dictd {

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// dictzip's chunk: the most whose compressed form still fits 16 bits.
constexpr size_t kChunk = 58315;
// zlib's level: 3 compresses 2.5 times as fast as 6, the files 5 % larger.
constexpr int kLevel = 3;

// n in the digits at o, most significant first; the byte after them.
char* put_base64(char* o, uint64_t n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = kDigits[n & 63];
    n >>= 6;
  } while (n);
  while (k > 0) *o++ = digits[--k];
  return o;
}

void put16(std::string& s, unsigned v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

}  // namespace

std::string base64_number(uint64_t n) {
  std::string s;
  do {
    s += kDigits[n & 63];
    n >>= 6;
  } while (n);
  std::reverse(s.begin(), s.end());
  return s;
}

uint64_t number_of_base64(std::string_view digits) {
  uint64_t n = 0;
  for (char c : digits) {
    const char* at = strchr(kDigits, c);
    n = n * 64 + uint64_t(at && c ? at - kDigits : 0);
  }
  return n;
}

void make_index_word(char* w, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    char& c = w[k];
    if (c >= 'A' && c <= 'Z') c = char(c | 0x20);
    // A tab or newline would end the index's field.
    if ((unsigned char)c < 0x20 || c == 0x7F) c = ' ';
  }
}

std::vector<std::string> index_text(std::vector<std::vector<IndexLine>>&& parts) {
  auto before = [](const IndexLine& x, const IndexLine& y) {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    return x.word != y.word ? x.word < y.word : x.offset < y.offset;
  };
  // A sample sort: splitters from an even sample of the lines cut the
  // order into buckets of about equal size, each sorted and written on a
  // core (the first bytes alone would not: most readings begin alike).
  uint64_t total = 0;
  for (const auto& p : parts) total += p.size();
  const size_t buckets = std::min<size_t>(512, std::max<size_t>(1, total / 8192));
  std::vector<IndexLine> sample;
  const uint64_t every = std::max<uint64_t>(1, total / (buckets * 16));
  uint64_t k = 0;
  for (const auto& p : parts) {
    for (const IndexLine& l : p) {
      if (k++ % every == 0) sample.push_back(l);
    }
  }
  std::sort(sample.begin(), sample.end(), before);
  std::vector<IndexLine> splitters;
  for (size_t b = 1; b < buckets; ++b) splitters.push_back(sample[sample.size() * b / buckets]);
  auto bucket_of = [&](const IndexLine& l) {
    return size_t(std::upper_bound(splitters.begin(), splitters.end(), l, before) - splitters.begin());
  };
  // Each part's lines counted by bucket, then put where their bucket stands
  // in one array, a bucket's lines of each part together.
  const size_t n = parts.size();
  std::vector<std::vector<uint32_t>> which(n);
  std::vector<std::vector<uint64_t>> count(n, std::vector<uint64_t>(buckets + 1, 0));
  run_in_turn(n, [&](size_t t) {
    which[t].resize(parts[t].size());
    for (size_t i = 0; i < parts[t].size(); ++i) ++count[t][which[t][i] = uint32_t(bucket_of(parts[t][i]))];
  });
  const std::vector<uint64_t> start = bucket_places(count, buckets);
  const uint64_t at = start[buckets];
  // Not cleared first: the cores write every one, touching their pages.
  struct Line {
    uint64_t prefix;
    const char* word;
    size_t size;
    uint64_t offset, length;
  };
  std::vector<Line, UnclearedAllocator<Line>> all(at);
  run_in_turn(n, [&](size_t t) {
    std::vector<uint64_t>& place = count[t];
    for (size_t i = 0; i < parts[t].size(); ++i) {
      const IndexLine& l = parts[t][i];
      all[place[which[t][i]]++] = {l.prefix, l.word.data(), l.word.size(), l.offset, l.length};
    }
    parts[t] = std::vector<IndexLine>();  // the copy is all that is needed now
    which[t] = std::vector<uint32_t>();
  });
  std::vector<std::string> texts(buckets);
  run_in_turn(buckets, [&](size_t b) {
    const auto begin = all.begin() + long(start[b]), end = all.begin() + long(start[b + 1]);
    std::sort(begin, end, [](const Line& x, const Line& y) {
      if (x.prefix != y.prefix) return x.prefix < y.prefix;
      const std::string_view a(x.word, x.size), b(y.word, y.size);
      return a != b ? a < b : x.offset < y.offset;
    });
    std::string& text = texts[b];
    text.reserve(size_t(end - begin) * 32);
    for (auto l = begin; l != end; ++l) {
      text.append(l->word, l->size);
      char line[32];
      char* o = line;
      *o++ = '\t';
      o = put_base64(o, l->offset);
      *o++ = '\t';
      o = put_base64(o, l->length);
      *o++ = '\n';
      text.append(line, size_t(o - line));
    }
  });
  return texts;
}

std::string dictzip(std::string_view data, uint32_t mtime) {
  const size_t chunks = std::max<size_t>(1, (data.size() + kChunk - 1) / kChunk);
  if (chunks > 32000) fail("the definitions are too large for one dictzip file (" + std::to_string(data.size()) + " bytes)");
  // Each chunk a raw deflate stream of its own, ended by a full flush:
  // their concatenation, and an empty last block after it, is one stream,
  // and each chunk can be read from its start (dictd inflates a chunk and
  // expects no end of the stream in it).
  std::vector<std::string> packed(chunks);
  std::vector<uLong> crcs(chunks);
  run_in_turn(chunks, [&](size_t k) {
    const std::string_view part = data.substr(k * kChunk, kChunk);
    crcs[k] = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(part.data()), uInt(part.size()));
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) fail("zlib cannot compress");
    std::string& out = packed[k];
    out.resize(deflateBound(&z, uLong(part.size())) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    z.avail_in = uInt(part.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int r = deflate(&z, Z_FULL_FLUSH);
    const bool done = r == Z_OK && z.avail_in == 0 && z.avail_out > 0;
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    if (!done || out.size() > 0xFFFF) fail("zlib cannot compress");
  });
  std::string gz;
  gz += '\x1F';
  gz += '\x8B';
  gz += '\x08';  // deflate
  gz += '\x04';  // an extra field
  put32(gz, mtime);
  gz += '\x00';  // neither the best compression nor the fastest
  gz += '\x03';  // Unix
  const unsigned extra = unsigned(10 + 2 * chunks);
  put16(gz, extra);
  gz += 'R';
  gz += 'A';
  put16(gz, extra - 4);
  put16(gz, 1);  // version
  put16(gz, unsigned(kChunk));
  put16(gz, unsigned(chunks));
  for (const std::string& p : packed) put16(gz, unsigned(p.size()));
  for (const std::string& p : packed) gz += p;
  gz += std::string("\x03\x00", 2);  // the last block, empty
  // The CRC of the whole, from each chunk's.
  uLong crc = crcs[0];
  for (size_t k = 1; k < chunks; ++k) crc = crc32_combine(crc, crcs[k], z_off_t(data.substr(k * kChunk, kChunk).size()));
  put32(gz, uint32_t(crc));
  put32(gz, uint32_t(data.size()));
  return gz;
}

}  // namespace dictd
