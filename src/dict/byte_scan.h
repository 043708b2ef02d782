// Byte scans of the hot loops, each in a plain form and a wide form that
// looks at sixteen bytes at a time where the processor has SSE2. The wide
// forms may read up to fifteen bytes past the byte they stop at; the tests
// hold both forms to the same results.
#pragma once
#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The set bits of a mask of bytes, without the processor's own count,
// which a build for any x86-64 cannot assume.
inline unsigned ones(uint64_t x) {
  x -= x >> 1 & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + (x >> 2 & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return unsigned((x * 0x0101010101010101ull) >> 56);
}

// How many bytes from p on, before e, are below 0x80.
inline size_t AsciiRunPlain(const uint8_t* p, const uint8_t* e) {
  const uint8_t* q = p;
  while (q < e && *q < 0x80) ++q;
  return size_t(q - p);
}

// How many bytes from p on, before e, are 0x80 or above.
inline size_t HighRunPlain(const uint8_t* p, const uint8_t* e) {
  const uint8_t* q = p;
  while (q < e && *q >= 0x80) ++q;
  return size_t(q - p);
}

// The wide forms of both: the bytes' top bits, sixteen at a time, until one
// differs from `high`.
template <bool high>
inline size_t TopBitRunWide(const uint8_t* p, const uint8_t* e) {
#ifdef __SSE2__
  const uint8_t* q = p;
  while (e - q >= 16) {
    const unsigned top = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))));
    const unsigned other = high ? ~top & 0xFFFF : top;
    if (other) return size_t(q - p) + size_t(__builtin_ctz(other));
    q += 16;
  }
  return size_t(q - p) + (high ? HighRunPlain(q, e) : AsciiRunPlain(q, e));
#else
  return high ? HighRunPlain(p, e) : AsciiRunPlain(p, e);
#endif
}

inline size_t AsciiRunWide(const uint8_t* p, const uint8_t* e) { return TopBitRunWide<false>(p, e); }
inline size_t HighRunWide(const uint8_t* p, const uint8_t* e) { return TopBitRunWide<true>(p, e); }

// How many bytes from p on are none of the bytes the print-file line rules
// look at: those up to `low` (0x20 while the blank counts, else 0x1F, so
// the newline is among them), "[", "]" and "/". The text must hold one.
inline size_t PlainRunPlain(const uint8_t* p, uint8_t low) {
  const uint8_t* q = p;
  while (*q > low && *q != '[' && *q != ']' && *q != '/') ++q;
  return size_t(q - p);
}

inline size_t PlainRunWide(const uint8_t* p, uint8_t low) {
#ifdef __SSE2__
  const __m128i lowest = _mm_set1_epi8(char(low)), open = _mm_set1_epi8('['), close = _mm_set1_epi8(']'),
                slash = _mm_set1_epi8('/');
  for (const uint8_t* q = p;; q += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i special = _mm_cmpeq_epi8(_mm_min_epu8(v, lowest), v);
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, open));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, close));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, slash));
    unsigned mask = unsigned(_mm_movemask_epi8(special));
    if (mask) return size_t(q - p) + size_t(__builtin_ctz(mask));
  }
#else
  return PlainRunPlain(p, low);
#endif
}

// How many bytes from p on come before the first "]" or newline: the key of
// a duplicate-entry line. The text must hold one.
inline size_t KeyRunPlain(const uint8_t* p) {
  const uint8_t* q = p;
  while (*q != ']' && *q != '\n') ++q;
  return size_t(q - p);
}

inline size_t KeyRunWide(const uint8_t* p) {
#ifdef __SSE2__
  const __m128i close = _mm_set1_epi8(']'), newline = _mm_set1_epi8('\n');
  for (const uint8_t* q = p;; q += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const unsigned mask =
        unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, newline))));
    if (mask) return size_t(q - p) + size_t(__builtin_ctz(mask));
  }
#else
  return KeyRunPlain(p);
#endif
}

// How many bytes from p on, before e, are printable ASCII (0x20 to 0x7E)
// other than "[", "]" and "/": the bytes a check of a line passes over.
inline size_t PrintableRunPlain(const uint8_t* p, const uint8_t* e) {
  const uint8_t* q = p;
  while (q < e && *q >= 0x20 && *q < 0x7F && *q != '[' && *q != ']' && *q != '/') ++q;
  return size_t(q - p);
}

inline size_t PrintableRunWide(const uint8_t* p, const uint8_t* e) {
#ifdef __SSE2__
  const __m128i blank = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), open = _mm_set1_epi8('['),
                close = _mm_set1_epi8(']'), slash = _mm_set1_epi8('/');
  const uint8_t* q = p;
  while (e - q >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i special = _mm_cmplt_epi8(v, blank);  // 0x80 and above are below it too, as signed bytes
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, del));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, open));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, close));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, slash));
    const unsigned mask = unsigned(_mm_movemask_epi8(special));
    if (mask) return size_t(q - p) + size_t(__builtin_ctz(mask));
    q += 16;
  }
  return size_t(q - p) + PrintableRunPlain(q, e);
#else
  return PrintableRunPlain(p, e);
#endif
}

// How many bytes from p on, before e, are printable ASCII (0x20 to 0x7E):
// the bytes a check of a line's glosses passes over. `pair` is set to the
// offset of the first of two slashes side by side in them, or left as it
// is where they hold none.
inline size_t GlossRunPlain(const uint8_t* p, const uint8_t* e, size_t& pair) {
  const uint8_t* q = p;
  while (q < e && *q >= 0x20 && *q < 0x7F) ++q;
  for (const uint8_t* s = p; s + 1 < q; ++s) {
    if (s[0] == '/' && s[1] == '/') {
      pair = size_t(s - p);
      break;
    }
  }
  return size_t(q - p);
}

inline size_t GlossRunWide(const uint8_t* p, const uint8_t* e, size_t& pair) {
#ifdef __SSE2__
  const __m128i blank = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), slash = _mm_set1_epi8('/');
  const uint8_t* q = p;
  unsigned slash_before = 0;  // the byte before the sixteen is a slash
  bool paired = false;
  while (e - q >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, blank), _mm_cmpeq_epi8(v, del));
    const unsigned stop = unsigned(_mm_movemask_epi8(special));
    const unsigned in_run = stop ? (1u << __builtin_ctz(stop)) - 1 : 0xFFFFu;
    if (!paired) {
      const unsigned slashes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, slash))) & in_run;
      const unsigned second = slashes & (slashes << 1 | slash_before);
      if (second) {
        pair = size_t(q - p) + size_t(__builtin_ctz(second)) - 1;
        paired = true;
      }
      slash_before = slashes >> 15;
    }
    if (stop) return size_t(q - p) + size_t(__builtin_ctz(stop));
    q += 16;
  }
  size_t tail_pair = SIZE_MAX;
  const size_t tail = GlossRunPlain(q, e, tail_pair);
  if (!paired) {
    if (slash_before && tail > 0 && q[0] == '/') {
      pair = size_t(q - p) - 1;
    } else if (tail_pair != SIZE_MAX) {
      pair = size_t(q - p) + tail_pair;
    }
  }
  return size_t(q - p) + tail;
#else
  return GlossRunPlain(p, e, pair);
#endif
}

// How many of the bytes from p on, before e, are newlines.
inline size_t NewlinesPlain(const uint8_t* p, const uint8_t* e) {
  size_t n = 0;
  for (; p < e; ++p) n += *p == '\n';
  return n;
}

inline size_t NewlinesWide(const uint8_t* p, const uint8_t* e) {
#ifdef __SSE2__
  const __m128i newline = _mm_set1_epi8('\n');
  size_t n = 0;
  for (; e - p >= 16; p += 16) {
    n += ones(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), newline))));
  }
  return n + NewlinesPlain(p, e);
#else
  return NewlinesPlain(p, e);
#endif
}

// The marks of a dictionary line's key, from p on before e: where the key
// stops (the line's first slash or newline, or e) and, before that, the end
// of the headword (the first blank, tab or '['; else the stop), the first
// '[' and the first ']' after it (each e where there is none).
struct KeyMarks {
  const uint8_t* stop;
  const uint8_t* head_end;
  const uint8_t* open;
  const uint8_t* close;
};

inline KeyMarks KeyMarksPlain(const uint8_t* p, const uint8_t* e) {
  KeyMarks m{e, nullptr, e, e};
  for (const uint8_t* q = p; q < e; ++q) {
    const uint8_t c = *q;
    if (c == '/' || c == '\n') {
      m.stop = q;
      break;
    }
    if (!m.head_end && (c == ' ' || c == '\t' || c == '[')) m.head_end = q;
    if (c == '[' && m.open == e) m.open = q;
    if (c == ']' && m.open != e && m.close == e) m.close = q;
  }
  if (!m.head_end) m.head_end = m.stop;
  return m;
}

inline KeyMarks KeyMarksWide(const uint8_t* p, const uint8_t* e) {
#ifdef __SSE2__
  const __m128i slash = _mm_set1_epi8('/'), newline = _mm_set1_epi8('\n'), blank = _mm_set1_epi8(' '),
                tab = _mm_set1_epi8('\t'), open = _mm_set1_epi8('['), close = _mm_set1_epi8(']');
  KeyMarks m{e, nullptr, e, e};
  const uint8_t* q = p;
  for (; e - q >= 16; q += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const unsigned stops = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, slash), _mm_cmpeq_epi8(b, newline))));
    const unsigned opens = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, open)));
    const unsigned heads = opens | unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, blank), _mm_cmpeq_epi8(b, tab))));
    const unsigned closes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, close)));
    // Only the marks before the stop count.
    const unsigned before = stops ? (1u << __builtin_ctz(stops)) - 1 : 0xFFFFu;
    if (!m.head_end && (heads & before)) m.head_end = q + __builtin_ctz(heads & before);
    if (m.open == e && (opens & before)) m.open = q + __builtin_ctz(opens & before);
    if (m.open != e && m.close == e) {
      // A ']' after the '[', which may lie in this block.
      const unsigned after = m.open >= q ? ~((2u << (m.open - q)) - 1) : ~0u;
      if (closes & before & after) m.close = q + __builtin_ctz(closes & before & after);
    }
    if (stops) {
      m.stop = q + __builtin_ctz(stops);
      if (!m.head_end) m.head_end = m.stop;
      return m;
    }
  }
  // The tail, a byte at a time, with what was found so far.
  const KeyMarks t = KeyMarksPlain(q, e);
  m.stop = t.stop;
  if (!m.head_end) m.head_end = t.head_end;
  if (m.open == e) {
    m.open = t.open;
    m.close = t.close;
  } else if (m.close == e) {
    // A ']' in the tail, the '[' before it.
    for (const uint8_t* r = q; r < t.stop; ++r) {
      if (*r == ']') {
        m.close = r;
        break;
      }
    }
  }
  return m;
#else
  return KeyMarksPlain(p, e);
#endif
}

// Each newline from p on before e, in order: emit(offset from p).
template <class Emit>
inline void EachNewlinePlain(const uint8_t* p, const uint8_t* e, Emit&& emit) {
  for (const uint8_t* q = p; q < e; ++q) {
    if (*q == '\n') emit(size_t(q - p));
  }
}

template <class Emit>
inline void EachNewlineWide(const uint8_t* p, const uint8_t* e, Emit&& emit) {
#ifdef __SSE2__
  const __m128i newline = _mm_set1_epi8('\n');
  const uint8_t* q = p;
  for (; e - q >= 32; q += 32) {
    const unsigned lo = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), newline)));
    const unsigned hi = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)), newline)));
    for (uint32_t bits = lo | hi << 16; bits; bits &= bits - 1) emit(size_t(q - p) + unsigned(__builtin_ctz(bits)));
  }
  EachNewlinePlain(q, e, [&](size_t at) { emit(size_t(q - p) + at); });
#else
  EachNewlinePlain(p, e, emit);
#endif
}
