// Text to and from the terminal, converted by iconv.
#include "src/sys/terminal_text.h"

#include <clocale>
#include <iconv.h>
#include <langinfo.h>

#include "src/sys/utf8_writer.h"

bool utf8_locale() {
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::string_view(codeset) == "UTF-8";
}

std::string euc_of(const std::string& word) {
  iconv_t cd = iconv_open("EUC-JP", "UTF-8");
  if (cd == (iconv_t)-1) return word;
  std::string out(word.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(word.data());
  size_t left = word.size(), room = out.size();
  char* o = out.data();
  const bool ok = iconv(cd, &in, &left, &o, &room) != size_t(-1);
  iconv_close(cd);
  if (!ok) return word;
  out.resize(out.size() - room);
  return out;
}

std::string utf8_of(std::string_view euc) {
  bool plain = true;
  for (unsigned char c : euc) plain = plain && c < 0x80;
  if (plain) return std::string(euc);
  Utf8Writer w;
  if (!w.ready()) return std::string(euc);
  std::string out;
  w.feed(euc.data(), euc.size(), true, [&](const char* p, size_t n) { out.append(p, n); });
  return out;
}
