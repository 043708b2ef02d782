// The translation of a text stream's input.
#include "src/sys/text_mode.h"

#include <cstring>

size_t translate_text(char* p, size_t n, bool& ended) {
  if (char* stop = static_cast<char*>(memchr(p, 0x1A, n))) {
    n = size_t(stop - p);
    ended = true;
  }
  // Drop carriage returns, moving the rest down in place.
  char* w = static_cast<char*>(memchr(p, '\r', n));
  if (!w) return n;
  const char* r = w;
  const char* e = p + n;
  while (r < e) {
    const char* cr = static_cast<const char*>(memchr(r, '\r', size_t(e - r)));
    const char* seg_end = cr ? cr : e;
    size_t len = size_t(seg_end - r);
    memmove(w, r, len);
    w += len;
    r = cr ? cr + 1 : e;
  }
  return size_t(w - p);
}

bool needs_translation(std::string_view bytes) {
  return memchr(bytes.data(), '\r', bytes.size()) || memchr(bytes.data(), 0x1A, bytes.size());
}
