// EUC-JP to UTF-8 and back by tables of our own, made once from the C
// library's EUC-JP table, with the forms Windows programs write for a few
// characters read as the JIS characters they stand for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace euc_utf8 {

// A character's bytes packed in one word: the first in the lowest byte,
// the count in the highest; 0 for none.
inline unsigned packed_length(uint32_t packed) { return packed >> 24; }

struct Tables {
  // EUC-JP to UTF-8: bytes below 0xA1 alone (ASCII, and the C1 controls the
  // C library takes), pairs of JIS X 0208, 0x8E and a half-width kana, 0x8F
  // and a pair of JIS X 0212.
  uint32_t single[256];
  uint32_t jis0208[94 * 94];
  uint32_t jis0212[94 * 94];
  uint32_t kana[94];
  // The code points of the Basic Multilingual Plane to EUC-JP.
  uint32_t from_unicode[0x10000];
};

// Made when the program is built, from the C library's EUC-JP table.
const Tables& tables();

// The pairs where Unicode tables disagree: each code point a Windows
// program writes, and the EUC-JP character it is read as (whose UTF-8 is
// the form the C library writes).
struct Alias {
  uint32_t code_point;
  const char* euc;
};
inline constexpr const Alias kAliases[] = {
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
inline constexpr size_t kAliasCount = sizeof kAliases / sizeof kAliases[0];

// The EUC-JP character at p (n bytes left, n > 0): its UTF-8 packed, and
// how many bytes it takes; 0 bytes when it is no EUC-JP character (or is
// cut by the end).
struct Decoded {
  uint32_t utf8;
  unsigned bytes;
};
inline Decoded decode_euc(const Tables& t, const uint8_t* p, size_t n) {
  const uint8_t c = p[0];
  if (c >= 0xA1 && c <= 0xFE) {
    if (n < 2 || p[1] < 0xA1 || p[1] == 0xFF) return {0, 0};
    const uint32_t u = t.jis0208[(c - 0xA1) * 94 + (p[1] - 0xA1)];
    return {u, u ? 2u : 0u};
  }
  if (c == 0x8E) {
    if (n < 2 || p[1] < 0xA1 || p[1] == 0xFF) return {0, 0};
    const uint32_t u = t.kana[p[1] - 0xA1];
    return {u, u ? 2u : 0u};
  }
  if (c == 0x8F) {
    if (n < 3 || p[1] < 0xA1 || p[1] == 0xFF || p[2] < 0xA1 || p[2] == 0xFF) return {0, 0};
    const uint32_t u = t.jis0212[(p[1] - 0xA1) * 94 + (p[2] - 0xA1)];
    return {u, u ? 3u : 0u};
  }
  const uint32_t u = t.single[c];
  return {u, u ? 1u : 0u};
}

// One character of UTF-8 at p (n bytes left, n > 0): its code point and its
// length; for bytes that are not well-formed UTF-8 (an overlong form, a
// surrogate, a sequence cut short, a stray byte) the one byte, malformed.
struct Utf8Char {
  uint32_t code_point;
  unsigned bytes;
  bool malformed;
};
inline Utf8Char decode_utf8(const uint8_t* p, size_t n) {
  const uint8_t c = p[0];
  if (c < 0x80) return {c, 1, false};
  unsigned len;
  uint32_t cp;
  uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0Fu;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07u;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {c, 1, true};
  }
  if (n < len) return {c, 1, true};
  for (unsigned k = 1; k < len; ++k) {
    const uint8_t b = p[k];
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return {c, 1, true};
    cp = cp << 6 | (b & 0x3Fu);
  }
  return {cp, len, false};
}

// The EUC-JP of a UTF-8 character, packed; 0 where it has none.
inline uint32_t euc_form(const Tables& t, const Utf8Char& ch) {
  return !ch.malformed && ch.code_point < 0x10000 ? t.from_unicode[ch.code_point] : 0;
}

// Where UTF-8 text has a character with no EUC-JP form, or bytes that are
// not UTF-8: the offset of the character (or byte) in the text.
struct Fault {
  size_t at;
  uint32_t code_point;  // the byte itself when malformed
  bool malformed;
};

// Walks n bytes of UTF-8, the one way every reader of UTF-8 takes them:
// sink.ascii(at, len) for each run of ASCII, sink.character(at, ch, euc)
// for each other character (or malformed byte), `at` its offset, `euc` its
// EUC-JP packed, 0 for a fault. Runs of ASCII are found sixteen bytes at a
// time (eight without SSE2).
template <class Sink>
void each_character(const Tables& t, const uint8_t* p, size_t n, Sink& sink);

// Writes a character's EUC-JP at o, exactly its bytes (the geta mark 〓 for
// a fault, euc 0); returns the byte after.
inline uint8_t* put_euc(uint8_t* o, uint32_t euc) {
  switch (euc == 0 ? 0 : packed_length(euc)) {
    case 0:
      *o++ = 0xA2, *o++ = 0xAE;
      break;
    case 1:
      *o++ = uint8_t(euc);
      break;
    case 2:
      *o++ = uint8_t(euc), *o++ = uint8_t(euc >> 8);
      break;
    default:
      *o++ = uint8_t(euc), *o++ = uint8_t(euc >> 8), *o++ = uint8_t(euc >> 16);
      break;
  }
  return o;
}
// The bytes put_euc() writes.
inline unsigned euc_bytes(uint32_t euc) { return euc == 0 ? 2 : packed_length(euc); }

// Converts n bytes of UTF-8 into EUC-JP at out, which has room for
// 2 * n bytes; each fault is said to `fault` and written as the geta
// mark. Returns the bytes written.
template <class SayFault>
size_t to_euc(const Tables& t, const uint8_t* p, size_t n, uint8_t* out, SayFault&& fault);

// Converts EUC-JP to UTF-8 at out, which has room for n * 3 + 16 bytes,
// CR LF as LF. Stops before a character or a CR that the end may cut,
// unless `last`; `taken` tells how far it read. A byte that is no EUC-JP
// is written as U+FFFD and counted in `replaced`. Returns the bytes written.
size_t to_utf8(const Tables& t, const uint8_t* p, size_t n, bool last, uint8_t* out, size_t& taken,
               size_t& replaced);

// A code point as U+XXXX.
std::string code_point_name(uint32_t cp);

// The UTF-8 byte order mark, which a text may begin with, and its bytes
// at the start of a text (0 or 3).
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline size_t mark_length(std::string_view text) {
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

// The line (from 1) and byte column (from 1) of offset `at` of a text; the
// text's first line is line `first_line`, and a byte order mark at its
// start is no column.
struct LineColumn {
  uint64_t line, column;
};
LineColumn line_column(std::string_view text, size_t at, uint64_t first_line = 1);

// What a fault is, for messages and findings: "U+1F600 has no EUC-JP form".
std::string fault_text(const Fault& f);

template <class Sink>
void each_character(const Tables& t, const uint8_t* p, size_t n, Sink& sink) {
  size_t i = 0;
  while (i < n) {
    const size_t run = i;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
      const unsigned high = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
      if (high) {
        i += unsigned(__builtin_ctz(high));
        break;
      }
    }
#else
    for (uint64_t w; i + 8 <= n; i += 8) {
      __builtin_memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ull) break;
    }
#endif
    while (i < n && p[i] < 0x80) ++i;
    if (i > run) sink.ascii(run, i - run);
    // The characters up to the next ASCII byte; those of three bytes whose
    // lead byte allows any continuation (kana and kanji among them) are
    // read here, the rest by decode_utf8.
    while (i < n && p[i] >= 0x80) {
      const uint8_t c = p[i];
      if (c >= 0xE1 && c <= 0xEF && c != 0xED && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
        const uint32_t cp = uint32_t(c & 0x0F) << 12 | uint32_t(p[i + 1] & 0x3F) << 6 | uint32_t(p[i + 2] & 0x3F);
        sink.character(i, Utf8Char{cp, 3, false}, t.from_unicode[cp]);
        i += 3;
        continue;
      }
      const Utf8Char ch = decode_utf8(p + i, n - i);
      sink.character(i, ch, euc_form(t, ch));
      i += ch.bytes;
    }
  }
}

template <class SayFault>
size_t to_euc(const Tables& t, const uint8_t* p, size_t n, uint8_t* out, SayFault&& fault) {
  struct Writer {
    const uint8_t* p;
    uint8_t* o;
    SayFault& fault;
    void ascii(size_t at, size_t len) {
      __builtin_memcpy(o, p + at, len);
      o += len;
    }
    void character(size_t at, const Utf8Char& ch, uint32_t euc) {
      if (euc == 0) fault(Fault{at, ch.code_point, ch.malformed});
      o = put_euc(o, euc);
    }
  } w{p, out, fault};
  each_character(t, p, n, w);
  return size_t(w.o - out);
}

}  // namespace euc_utf8
