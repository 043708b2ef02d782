// The EUC-JP and UTF-8 tables, made from the C library's, and the writer's
// conversion to UTF-8.
#include "src/sys/euc_utf8.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "src/sys/errors.h"
#include "src/sys/messages.h"

namespace euc_utf8 {

const Alias kAliases[] = {
    {0xFF5E, "\xA1\xC1"},      // FULLWIDTH TILDE: WAVE DASH
    {0x2225, "\xA1\xC2"},      // PARALLEL TO: DOUBLE VERTICAL LINE
    {0xFF0D, "\xA1\xDD"},      // FULLWIDTH HYPHEN-MINUS: MINUS SIGN
    {0xFFE0, "\xA1\xF1"},      // FULLWIDTH CENT SIGN: CENT SIGN
    {0xFFE1, "\xA1\xF2"},      // FULLWIDTH POUND SIGN: POUND SIGN
    {0xFFE2, "\xA2\xCC"},      // FULLWIDTH NOT SIGN: NOT SIGN
    {0x2014, "\xA1\xBD"},      // EM DASH: HORIZONTAL BAR
    {0xFFE4, "\x8F\xA2\xC3"},  // FULLWIDTH BROKEN BAR: BROKEN BAR
    {0x00A5, "\xA1\xEF"},      // YEN SIGN: FULLWIDTH YEN SIGN
    {0x203E, "\xA1\xB1"},      // OVERLINE: FULLWIDTH MACRON
};
const size_t kAliasCount = sizeof kAliases / sizeof kAliases[0];

namespace {

uint32_t pack(const uint8_t* p, unsigned n) {
  uint32_t v = uint32_t(n) << 24;
  for (unsigned k = 0; k < n; ++k) v |= uint32_t(p[k]) << (8 * k);
  return v;
}

// The code point of packed UTF-8.
uint32_t code_point_of(uint32_t packed) {
  uint8_t b[3] = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16)};
  return decode_utf8(b, packed_length(packed)).code_point;
}

// The C library's UTF-8 of one EUC-JP character, packed; 0 for none.
uint32_t converted(iconv_t cd, const uint8_t* euc, size_t n) {
  char in[4], out[8];
  memcpy(in, euc, n);
  char* src = in;
  char* dst = out;
  size_t left = n, room = sizeof out;
  // EUC-JP keeps no state: a failed conversion leaves none behind.
  if (iconv(cd, &src, &left, &dst, &room) == size_t(-1) || left != 0) return 0;
  const size_t got = sizeof out - room;
  // Only the one character, and only the plane every EUC-JP character is on.
  if (got == 0 || got > 3 || decode_utf8(reinterpret_cast<uint8_t*>(out), got).bytes != got) return 0;
  return pack(reinterpret_cast<uint8_t*>(out), unsigned(got));
}

std::unique_ptr<Tables> made;

void make_tables() {
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  if (cd == (iconv_t)-1) fail(message::no_utf8_conversion(errno));
  auto t = std::make_unique<Tables>();
  memset(t.get(), 0, sizeof(Tables));
  uint8_t b[3];
  for (unsigned c = 0; c < 0x80; ++c) t->single[c] = pack(reinterpret_cast<const uint8_t*>(&c), 1);
  for (unsigned c = 0x80; c < 0xA1; ++c) {
    b[0] = uint8_t(c);
    if (c != 0x8E && c != 0x8F) t->single[c] = converted(cd, b, 1);
  }
  for (unsigned i = 0; i < 94 * 94; ++i) {
    b[0] = uint8_t(0xA1 + i / 94), b[1] = uint8_t(0xA1 + i % 94);
    t->jis0208[i] = converted(cd, b, 2);
    b[0] = 0x8F, b[1] = uint8_t(0xA1 + i / 94), b[2] = uint8_t(0xA1 + i % 94);
    t->jis0212[i] = converted(cd, b, 3);
  }
  for (unsigned i = 0; i < 94; ++i) {
    b[0] = 0x8E, b[1] = uint8_t(0xA1 + i);
    t->kana[i] = converted(cd, b, 2);
  }
  iconv_close(cd);
  // Back from Unicode: the first EUC-JP character of a code point, single
  // bytes and JIS X 0208 before the kana and JIS X 0212; then the aliases,
  // which win.
  auto back = [&](uint32_t packed_utf8, const uint8_t* euc, unsigned n) {
    if (packed_utf8 == 0) return;
    uint32_t& slot = t->from_unicode[code_point_of(packed_utf8)];
    if (slot == 0) slot = pack(euc, n);
  };
  for (unsigned c = 0; c < 0xA1; ++c) {
    b[0] = uint8_t(c);
    back(t->single[c], b, 1);
  }
  for (unsigned i = 0; i < 94 * 94; ++i) {
    b[0] = uint8_t(0xA1 + i / 94), b[1] = uint8_t(0xA1 + i % 94);
    back(t->jis0208[i], b, 2);
  }
  for (unsigned i = 0; i < 94; ++i) {
    b[0] = 0x8E, b[1] = uint8_t(0xA1 + i);
    back(t->kana[i], b, 2);
  }
  for (unsigned i = 0; i < 94 * 94; ++i) {
    b[0] = 0x8F, b[1] = uint8_t(0xA1 + i / 94), b[2] = uint8_t(0xA1 + i % 94);
    back(t->jis0212[i], b, 3);
  }
  for (const Alias& a : std::span(kAliases, kAliasCount)) {
    const unsigned n = unsigned(strlen(a.euc));
    t->from_unicode[a.code_point] = pack(reinterpret_cast<const uint8_t*>(a.euc), n);
  }
  made = std::move(t);
}

}  // namespace

const Tables& tables() {
  static std::once_flag once;
  std::call_once(once, make_tables);
  return *made;
}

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
