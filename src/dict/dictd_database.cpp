// dictd's index lines and dictzip's compression.
#include "src/dict/dictd_database.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"

namespace dictd {

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// dictzip's chunk: the most whose compressed form still fits 16 bits.
constexpr size_t kChunk = 58315;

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

std::string index_word(std::string_view utf8) {
  std::string w(utf8);
  for (char& c : w) {
    if (c >= 'A' && c <= 'Z') c = char(c | 0x20);
    // A tab or newline would end the index's field.
    if ((unsigned char)c < 0x20 || c == 0x7F) c = ' ';
  }
  return w;
}

std::string index_text(std::vector<IndexLine>& lines) {
  // By the first two bytes into buckets, each sorted and written on a core.
  std::vector<std::vector<IndexLine>> buckets(65536);
  for (IndexLine& l : lines) {
    const unsigned b = l.word.empty() ? 0 : unsigned(uint8_t(l.word[0])) << 8 | (l.word.size() > 1 ? uint8_t(l.word[1]) : 0);
    buckets[b].push_back(std::move(l));
  }
  lines.clear();
  std::vector<std::string> texts(buckets.size());
  run_in_turn(buckets.size(), [&](size_t b) {
    std::vector<IndexLine>& bucket = buckets[b];
    if (bucket.empty()) return;
    std::sort(bucket.begin(), bucket.end(), [](const IndexLine& x, const IndexLine& y) {
      return x.word != y.word ? x.word < y.word : x.offset < y.offset;
    });
    std::string& text = texts[b];
    for (const IndexLine& l : bucket) {
      text += l.word;
      text += '\t';
      text += base64_number(l.offset);
      text += '\t';
      text += base64_number(l.length);
      text += '\n';
    }
  });
  size_t size = 0;
  for (const std::string& t : texts) size += t.size();
  std::string text;
  text.reserve(size);
  for (const std::string& t : texts) text += t;
  for (auto& bucket : buckets) {
    for (IndexLine& l : bucket) lines.push_back(std::move(l));
  }
  return text;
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
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) fail("zlib cannot compress");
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
  gz += '\x02';  // the best compression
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
