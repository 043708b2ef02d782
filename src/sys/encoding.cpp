// Sniffing files that are UTF-8 or UTF-16 where EUC-JP is expected.
#include "src/sys/encoding.h"

#include <cstdio>

#include <algorithm>

#include "src/sys/errors.h"
#include "src/sys/messages.h"

namespace {

// True when the bytes are well-formed UTF-8 and hold a byte of 0x80 or
// above; a sequence cut by the end is allowed when `cut_ok`.
bool is_utf8_beyond_ascii(const uint8_t* p, size_t n, bool cut_ok) {
  bool high = false;
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    high = true;
    const size_t len = utf8_sequence(p, i, n);
    if (len == kCutSequence) return cut_ok;
    if (len == 0) return false;
    i += len;
  }
  return high;
}

// Where a text that is not well-formed UTF-8 is so nearly all the same
// that it is UTF-8 with a slip (a stray byte, a cut character): at least
// 16 characters above ASCII that are UTF-8 sequences, and fewer than one
// byte in a hundred of them that begins none. 0 when it is not; else the
// line (from 1) and byte column of its first such byte.
struct Slip {
  uint64_t line = 0, column = 0;
};
Slip utf8_with_a_slip(const uint8_t* p, size_t n) {
  uint64_t sequences = 0, strays = 0, line = 1;
  size_t line_start = 0;
  Slip first;
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      if (p[i] == '\n') ++line, line_start = i + 1;
      ++i;
      continue;
    }
    const size_t len = utf8_sequence(p, i, n);
    if (len == kCutSequence) break;  // a character the sniff's window cut
    if (len == 0) {
      if (++strays == 1) first = {line, i - line_start + 1};
      // No slip once the strays are too many for all the rest to make them
      // one in a hundred (an EUC-JP text: after a few hundred bytes).
      if (strays * 100 >= sequences + (n - i) / 2 + 1) return {};
      ++i;
      continue;
    }
    ++sequences;
    i += len;
  }
  if (sequences < 16 || strays == 0 || strays * 100 >= sequences) return {};
  return first;
}

}  // namespace

size_t utf8_sequence(const uint8_t* p, size_t i, size_t n) {
  const uint8_t c = p[i];
  size_t len;
  uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte: no overlong forms, no
                                 // surrogates, nothing above U+10FFFF
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= n) return kCutSequence;
    const uint8_t t = p[i + k];
    if (k == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) return 0;
  }
  return len;
}

bool is_utf8_text(std::string_view text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  return is_utf8_beyond_ascii(p, text.size(), false);
}

Encoding sniff_encoding(std::string_view bytes) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = std::min(bytes.size(), kSniffBytes);
  if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) return Encoding::Utf16;
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return Encoding::Utf8;
  if (is_utf8_beyond_ascii(p, n, bytes.size() > kSniffBytes)) return Encoding::Utf8;
  return Encoding::Plausible;
}

void refuse_foreign_encoding(std::string_view bytes, const std::string& name) {
  switch (sniff_encoding(bytes)) {
    case Encoding::Utf16:
      fail(message::not_euc(name, "UTF-16"));
    case Encoding::Utf8:
      fail(message::not_euc(name, "UTF-8"));
    case Encoding::Plausible:
      return;
  }
}

bool read_as_utf8(std::string_view text, const std::string& name, InputEncoding how) {
  const std::string_view head = text.substr(0, kSniffWindow);
  // A UTF-8 file with a slip in its first bytes would be read as EUC-JP and
  // make mojibake of every output: it is refused, with where the slip is
  // and what to do, unless the user says how to read it.
  switch (how) {
    case InputEncoding::EucJpOnly:
      refuse_foreign_encoding(head, name);
      return false;
    case InputEncoding::EucJp:
      return false;
    case InputEncoding::Utf8:
      return true;
    case InputEncoding::Sniffed:
      break;
  }
  switch (sniff_encoding(head)) {
    case Encoding::Utf16:
      fail(message::not_euc(name, "UTF-16"));
    case Encoding::Utf8:
      return true;
    case Encoding::Plausible:
      break;
  }
  // A UTF-8 file with a slip in its first bytes would be read as EUC-JP and
  // make mojibake of every output: it is refused, with where the slip is
  // and what to do, unless the user says how to read it.
  const Slip slip =
      utf8_with_a_slip(reinterpret_cast<const uint8_t*>(head.data()), std::min(head.size(), kSniffBytes));
  if (slip.line != 0) fail(message::utf8_with_a_slip(name, slip.line, slip.column));
  return false;
}

InputEncoding input_encoding_named(const std::string& name) {
  if (name == "utf-8") return InputEncoding::Utf8;
  if (name == "euc-jp") return InputEncoding::EucJp;
  if (!name.empty()) usage_error("--input-encoding takes utf-8 or euc-jp, not '" + name + "'");
  return InputEncoding::Sniffed;
}

std::string json_text(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 1 : utf8_sequence(reinterpret_cast<const uint8_t*>(s.data()), i, s.size());
    if (n == kCutSequence) n = 0;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || n == 0) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    ++i;
  }
  return out;
}
