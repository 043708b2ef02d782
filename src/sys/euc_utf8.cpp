// The EUC-JP and UTF-8 tables, and the writer's conversion to UTF-8.
#include "src/sys/euc_utf8.h"

#include <cstdio>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "src/sys/messages.h"

namespace euc_utf8 {

namespace {

// Made at build time from the C library's table (make_euc_utf8_tables).
const Tables kTables =
#include "euc_utf8_tables.inc"
    ;

}  // namespace

const Tables& tables() { return kTables; }

std::string code_point_name(uint32_t cp) {
  char buf[16];
  snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
  return buf;
}

LineColumn line_column(std::string_view text, size_t at, uint64_t first_line) {
  const std::string_view before = text.substr(0, at);
  uint64_t line = first_line;
  size_t start = 0;
  for (size_t nl = before.find('\n'); nl != before.npos; nl = before.find('\n', nl + 1)) {
    ++line;
    start = nl + 1;
  }
  if (start == 0 && first_line == 1) start = mark_length(before);
  return {line, uint64_t(at - start) + 1};
}

std::string fault_text(const Fault& f) {
  return f.malformed ? message::not_utf8(f.code_point) : message::no_euc_form(code_point_name(f.code_point));
}

size_t to_utf8(const Tables& t, const uint8_t* p, size_t n, bool last, uint8_t* out, size_t& taken,
               size_t& replaced) {
  uint8_t* o = out;
  size_t i = 0;
  while (i < n) {
#ifdef __SSE2__
    // Sixteen bytes at a time while they are ASCII without a CR; the last
    // sixteen are stored whole and the ones after the first other taken back.
    const __m128i cr = _mm_set1_epi8('\r');
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const unsigned stop = unsigned(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, cr))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      if (stop == 0) {
        i += 16, o += 16;
        continue;
      }
      const unsigned k = unsigned(__builtin_ctz(stop));
      i += k, o += k;
      break;
    }
#endif
    while (i < n && p[i] < 0x80 && p[i] != '\r') *o++ = p[i++];
    if (i >= n) break;
    const uint8_t c = p[i];
    if (c == '\r') {
      if (i + 1 == n && !last) break;  // maybe the first half of a CR LF
      if (i + 1 < n && p[i + 1] == '\n') {
        ++i;
        continue;
      }
      *o++ = c;
      ++i;
      continue;
    }
    const Decoded d = decode_euc(t, p + i, n - i);
    if (d.bytes == 0) {
      // A character the end may cut waits for the rest.
      const size_t need = c == 0x8F ? 3 : c == 0x8E || (c >= 0xA1 && c <= 0xFE) ? 2 : 1;
      if (!last && n - i < need) {
        bool whole_so_far = true;
        for (size_t k = i + 1; k < n; ++k) whole_so_far = whole_so_far && p[k] >= 0xA1 && p[k] != 0xFF;
        if (whole_so_far) break;
      }
      memcpy(o, "\xEF\xBF\xBD", 3);
      o += 3;
      ++i;
      ++replaced;
      continue;
    }
    o[0] = uint8_t(d.utf8), o[1] = uint8_t(d.utf8 >> 8), o[2] = uint8_t(d.utf8 >> 16);
    o += packed_length(d.utf8);
    i += d.bytes;
  }
  taken = i;
  return size_t(o - out);
}

}  // namespace euc_utf8
