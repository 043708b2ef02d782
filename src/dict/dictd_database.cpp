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

namespace {

// A line of the index as it is sorted: the word's first sixteen bytes as
// two numbers (most lines are ordered by them alone), the word, and the
// place of its definition.
struct Line {
  uint64_t prefix, next_prefix;
  const char* word;
  uint32_t size, length;
  uint64_t offset;
};

Line line_of(const IndexLine& l, uint64_t base) {
  const std::string_view w(l.word, l.size);
  return {prefix_of(w), w.size() > 8 ? prefix_of(w.substr(8)) : 0, l.word, l.size, l.length, base + l.offset};
}

// The index's order: the word's bytes, then the place. A word holds no
// zero byte (make_index_word), so a prefix padded with zeros sorts as the
// word does.
bool before(const Line& x, const Line& y) {
  if (x.prefix != y.prefix) return x.prefix < y.prefix;
  if (x.next_prefix != y.next_prefix) return x.next_prefix < y.next_prefix;
  if (x.size > 16 || y.size > 16) {
    const int c = std::string_view(x.word, x.size).substr(std::min<uint32_t>(16, x.size)).compare(
        std::string_view(y.word, y.size).substr(std::min<uint32_t>(16, y.size)));
    if (c != 0) return c < 0;
  } else if (x.size != y.size) {
    return x.size < y.size;
  }
  return x.offset < y.offset;
}

}  // namespace

std::vector<std::string> index_text(std::vector<std::vector<IndexLine>>&& parts, const std::vector<uint64_t>& base) {
  // A sample sort: splitters from an even sample of the lines cut the
  // order into buckets of about equal size, each sorted and written on a
  // core (the first bytes alone would not: most readings begin alike).
  uint64_t total = 0;
  for (const auto& p : parts) total += p.size();
  const size_t buckets = std::min<size_t>(512, std::max<size_t>(1, total / 8192));
  std::vector<Line> sample;
  const uint64_t every = std::max<uint64_t>(1, total / (buckets * 16));
  uint64_t k = 0;
  for (size_t t = 0; t < parts.size(); ++t) {
    for (const IndexLine& l : parts[t]) {
      if (k++ % every == 0) sample.push_back(line_of(l, base[t]));
    }
  }
  std::sort(sample.begin(), sample.end(), before);
  std::vector<Line> splitters;
  for (size_t b = 1; b < buckets; ++b) splitters.push_back(sample[sample.size() * b / buckets]);
  auto bucket_of = [&](const Line& l) {
    return size_t(std::upper_bound(splitters.begin(), splitters.end(), l, before) - splitters.begin());
  };
  // A small index is made on this thread alone: the crew's threads would
  // take longer to start than its lines to sort.
  const bool few = total < 65536;
  // Each part's lines counted by bucket, then put where their bucket stands
  // in one block, a bucket's lines of each part together.
  const size_t n = parts.size();
  std::vector<std::vector<uint32_t>> which(n);
  std::vector<std::vector<uint64_t>> count(n, std::vector<uint64_t>(buckets + 1, 0));
  run_in_turn_unless_few(few, n, [&](size_t t) {
    which[t].resize(parts[t].size());
    for (size_t i = 0; i < parts[t].size(); ++i) ++count[t][which[t][i] = uint32_t(bucket_of(line_of(parts[t][i], base[t])))];
  });
  const std::vector<uint64_t> start = bucket_places(count, buckets);
  // Not cleared first: the cores write every line, touching their pages,
  // and let go of a bucket's pages when it is written (a block of this
  // size takes one core a fifth of a second to give back at its end).
  ZeroBlock block;
  if (!block.allocate(std::max<uint64_t>(1, start[buckets]) * sizeof(Line))) fail("out of memory for the index's " + std::to_string(start[buckets]) + " lines");
  Line* const all = static_cast<Line*>(block.data());
  run_in_turn_unless_few(few, n, [&](size_t t) {
    std::vector<uint64_t>& place = count[t];
    for (size_t i = 0; i < parts[t].size(); ++i) all[place[which[t][i]]++] = line_of(parts[t][i], base[t]);
    parts[t] = std::vector<IndexLine>();  // the copy is all that is needed now
    which[t] = std::vector<uint32_t>();
  });
  std::vector<std::string> texts(buckets);
  run_in_turn_unless_few(few, buckets, [&](size_t b) {
    Line* const begin = all + start[b];
    Line* const end = all + start[b + 1];
    std::sort(begin, end, before);
    std::string& text = texts[b];
    size_t room = 0;
    for (const Line* l = begin; l != end; ++l) room += l->size + 26;
    text.resize(room);
    char* o = text.data();
    for (const Line* l = begin; l != end; ++l) {
      memcpy(o, l->word, l->size);
      o += l->size;
      *o++ = '\t';
      o = put_base64(o, l->offset);
      *o++ = '\t';
      o = put_base64(o, l->length);
      *o++ = '\n';
    }
    text.resize(size_t(o - text.data()));
    block.let_go(size_t(reinterpret_cast<const char*>(begin) - static_cast<const char*>(block.data())),
                 size_t(reinterpret_cast<const char*>(end) - static_cast<const char*>(block.data())));
  });
  return texts;
}

std::vector<std::string> dictzip(const std::vector<std::string_view>& data, uint32_t mtime) {
  uint64_t total = 0;
  std::vector<uint64_t> piece_at;  // where each piece begins in the whole
  for (const std::string_view p : data) {
    piece_at.push_back(total);
    total += p.size();
  }
  const size_t chunks = std::max<size_t>(1, size_t((total + kChunk - 1) / kChunk));
  if (chunks > 32000) fail("the definitions are too large for one dictzip file (" + std::to_string(total) + " bytes)");
  // Each chunk a raw deflate stream of its own, ended by a full flush:
  // their concatenation, and an empty last block after it, is one stream,
  // and each chunk can be read from its start (dictd inflates a chunk and
  // expects no end of the stream in it). A core takes a run of chunks and
  // one compressor for them all (made anew for each, its memory would be
  // asked of the system and faulted in again every time).
  const unsigned n = unsigned(std::min<size_t>(chunks, worker_count()));
  std::vector<std::string> pieces(n + 2);
  std::vector<uint16_t> sizes(chunks);
  std::vector<uLong> crcs(chunks);
  run_in_parallel(n, [&](unsigned t) {
    const size_t from = chunks * t / n, to = chunks * (t + 1) / n;
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) fail("zlib cannot compress");
    std::string& out = pieces[t + 1];
    const size_t bound = deflateBound(&z, uLong(kChunk)) + 64;
    out.resize((to - from) * bound);
    size_t used = 0;
    bool done = true;
    const size_t first_piece = size_t(std::upper_bound(piece_at.begin(), piece_at.end(), uint64_t(from) * kChunk) - piece_at.begin()) - 1;
    for (size_t k = from; k < to && done; ++k) {
      // The chunk's bytes, from as many pieces as it spans, then the flush.
      const uint64_t begin = uint64_t(k) * kChunk, end = std::min<uint64_t>(total, begin + kChunk);
      uLong crc = crc32(0, nullptr, 0);
      deflateReset(&z);
      z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      z.avail_out = uInt(bound);
      int r = Z_OK;
      for (size_t p = first_piece; p < data.size() && piece_at[p] < end && r == Z_OK; ++p) {
        const uint64_t a = std::max(begin, piece_at[p]), b = std::min(end, piece_at[p] + data[p].size());
        if (a >= b) continue;
        const Bytef* bytes = reinterpret_cast<const Bytef*>(data[p].data() + (a - piece_at[p]));
        crc = crc32(crc, bytes, uInt(b - a));
        z.next_in = const_cast<Bytef*>(bytes);
        z.avail_in = uInt(b - a);
        r = deflate(&z, Z_NO_FLUSH);
        if (z.avail_in != 0) r = Z_BUF_ERROR;
      }
      if (r == Z_OK) r = deflate(&z, Z_FULL_FLUSH);
      crcs[k] = crc;
      const size_t made = bound - z.avail_out;
      done = r == Z_OK && z.avail_in == 0 && z.avail_out > 0 && made <= 0xFFFF;
      sizes[k] = uint16_t(made);
      used += made;
    }
    deflateEnd(&z);
    if (!done) fail("zlib cannot compress");
    out.resize(used);
  });
  std::string& gz = pieces[0];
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
  for (const uint16_t size : sizes) put16(gz, size);
  std::string& end = pieces[n + 1];
  end = std::string("\x03\x00", 2);  // the last block, empty
  // The CRC of the whole, from each chunk's.
  uLong crc = crcs[0];
  for (size_t k = 1; k < chunks; ++k) crc = crc32_combine(crc, crcs[k], z_off_t(std::min<uint64_t>(kChunk, total - uint64_t(k) * kChunk)));
  put32(end, uint32_t(crc));
  put32(end, uint32_t(total));
  return pieces;
}

}  // namespace dictd
