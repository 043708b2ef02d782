// Text to and from the terminal, converted by our EUC-JP tables.
#include "src/sys/terminal_text.h"

#include <clocale>
#include <langinfo.h>

#include "src/sys/errors.h"
#include "src/sys/euc_utf8.h"
#include "src/sys/utf8_writer.h"

bool utf8_locale() {
  // A program starts in the "C" locale, so the environment's must be taken up before its codeset
  // is asked for. Only LC_CTYPE changes; number formats stay as they were.
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::string_view(codeset) == "UTF-8";
}

std::string euc_of(const std::string& word) {
  try {
    const euc_utf8::Tables& t = euc_utf8::tables();
    // to_euc() is given no output size, so the room is set beforehand: a word of 5 bytes gets 26.
    std::string out(word.size() * 2 + 16, '\0');
    bool whole = true;
    const size_t n = euc_utf8::to_euc(t, reinterpret_cast<const uint8_t*>(word.data()), word.size(),
                                      reinterpret_cast<uint8_t*>(out.data()), [&](const euc_utf8::Fault&) { whole = false; });
    // One fault anywhere gives back the whole word untouched, never a mix of converted and
    // original bytes.
    if (!whole) return word;
    out.resize(n);
    return out;
  } catch (const Failure&) {
    return word;  // no EUC-JP table here
  }
}

std::string utf8_of(std::string_view euc) {
  bool plain = true;
  // Text of bytes below 0x80 alone returns without a conversion, and so needs no table.
  for (unsigned char c : euc) plain = plain && c < 0x80;
  if (plain) return std::string(euc);
  try {
    return utf8_text(euc);
  } catch (const Failure&) {
    return std::string(euc);
  }
}
