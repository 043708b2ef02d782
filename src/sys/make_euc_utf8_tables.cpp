// Writes the EUC-JP and UTF-8 tables of euc_utf8.h, made from the C
// library's EUC-JP table by iconv, as a C++ initializer; run by the build.
//   make_euc_utf8_tables OUT
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <span>

#include "src/sys/euc_utf8.h"

using namespace euc_utf8;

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

std::unique_ptr<Tables> make_tables() {
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  if (cd == (iconv_t)-1) {
    fprintf(stderr, "make_euc_utf8_tables: the C library converts no EUC-JP to UTF-8: %s\n", strerror(errno));
    exit(1);
  }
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
  return t;
}

// One table, as the initializer of its array.
void write_array(FILE* f, std::span<const uint32_t> a) {
  fputs("{", f);
  for (size_t k = 0; k < a.size(); ++k) fprintf(f, "%s0x%x,", k % 16 == 0 ? "\n" : "", unsigned(a[k]));
  fputs("},\n", f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: make_euc_utf8_tables OUT\n", stderr);
    return 2;
  }
  const std::unique_ptr<Tables> t = make_tables();
  const std::string temporary = std::string(argv[1]) + ".part";
  FILE* f = fopen(temporary.c_str(), "w");
  if (!f) {
    perror(temporary.c_str());
    return 1;
  }
  fputs("// Made by make_euc_utf8_tables from the C library's EUC-JP table.\n{", f);
  write_array(f, t->single);
  write_array(f, t->jis0208);
  write_array(f, t->jis0212);
  write_array(f, t->kana);
  write_array(f, t->from_unicode);
  fputs("}\n", f);
  if (fclose(f) != 0 || rename(temporary.c_str(), argv[1]) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
