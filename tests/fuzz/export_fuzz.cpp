// Fuzz target: any dictionary through each export. The dictd index is in
// dictd's order, its numbers well formed and every definition inside the
// data, which inflates whole; the Mozc text and the Anthy text are UTF-8;
// the Mozc database reads back as as many entries as there are words. The
// dictionary copied many times over (some parts of text) gives the words
// of one copy, the others' folded, written as they are made.
//
// The input: the dictionary (EUC-JP).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/dict/dictd_database.h"
#include "src/dict/ime_words.h"
#include "src/functions/functions.h"
#include "src/sys/console.h"
#include "src/sys/encoding.h"
#include "src/sys/errors.h"
#include "src/sys/replaced_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool utf8_or_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return is_utf8_text(s);
  }
  return true;
}

std::string inflated(const std::string& gz) {
  z_stream z{};
  FUZZ_ASSERT(inflateInit2(&z, 16 + 15) == Z_OK);
  std::string out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = uInt(gz.size());
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  FUZZ_ASSERT(r == Z_STREAM_END);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzz::enter_own_folder();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const ime::Target target : {ime::Target::Mozc, ime::Target::Anthy}) {
    const ime::Taken taken = ime::words_of(text, target);
    if (target == ime::Target::Mozc) {
      std::string mozc;
      for (const std::string_view piece : taken.lines) mozc += piece;
      FUZZ_ASSERT(utf8_or_ascii(mozc));
      FUZZ_ASSERT(size_t(std::count(mozc.begin(), mozc.end(), '\n')) == taken.count());
      // The database: one dictionary of as many entries.
      const std::string db = ime::mozc_db(taken, "nomik").joined();
      fuzz::ProtoReader storage{db};
      unsigned field = 0;
      std::string_view bytes;
      uint64_t number = 0;
      FUZZ_ASSERT(storage.next(field, bytes, number) && field == 2 && storage.s.empty());
      fuzz::ProtoReader dictionary{bytes};
      size_t entries = 0;
      while (dictionary.next(field, bytes, number)) entries += field == 4;
      FUZZ_ASSERT(entries == taken.count());
    } else {
      FUZZ_ASSERT(utf8_or_ascii(ime::anthy_text(taken).joined()));
    }
  }
  {
    std::string once(text);
    if (!once.empty() && once.back() != '\n') once += '\n';
    // Past 64 KB for a text of some lines, in two or three parts of text;
    // a tiny one twice (its copies would be many lines, slow to fuzz).
    const size_t copies = once.size() >= 64 ? 70000 / once.size() + 1 : 2;
    std::string many;
    for (size_t k = 0; k < copies; ++k) many += once;
    const ime::Taken one = ime::words_of(once, ime::Target::Mozc);
    std::string first, written;
    for (const std::string_view piece : one.lines) first += piece;
    const ime::Taken all = ime::words_of(many, ime::Target::Mozc, "n", ime::PosTable::built_in(),
                                         [&](const std::vector<std::string_view>& runs) {
                                           for (const std::string_view r : runs) written += r;
                                         });
    FUZZ_ASSERT(written == first);
    FUZZ_ASSERT(all.count() == one.count());
    FUZZ_ASSERT(all.folded == one.folded + (copies - 1) * (one.count() + one.folded));
  }
  if (text.size() > kLongestText) return 0;
  const Dictionary d = dictionary_of_text(text);
  std::string out, err;
  Console con("", &out, &err);
  try {
    export_dictd(d, ExportOptions{}, con);
    commit_replacements();
  } catch (const Failure&) {
    discard_replacements();
    return 0;  // a line with bytes that are no EUC-JP
  }
  const std::string index = fuzz::read_file("nomik.index"), defs = inflated(fuzz::read_file("nomik.dict.dz"));
  FUZZ_ASSERT(utf8_or_ascii(defs));
  std::string last;
  for (size_t at = 0; at < index.size();) {
    const size_t nl = index.find('\n', at);
    FUZZ_ASSERT(nl != std::string::npos);
    const std::string line = index.substr(at, nl - at);
    at = nl + 1;
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    FUZZ_ASSERT(t1 != std::string::npos && t2 != std::string::npos && line.find('\t', t2 + 1) == std::string::npos);
    const std::string word = line.substr(0, t1);
    FUZZ_ASSERT(last <= word);
    last = word;
    const uint64_t off = dictd::number_of_base64(line.substr(t1 + 1, t2 - t1 - 1));
    const uint64_t len = dictd::number_of_base64(line.substr(t2 + 1));
    FUZZ_ASSERT(dictd::base64_number(off) == line.substr(t1 + 1, t2 - t1 - 1));
    FUZZ_ASSERT(off + len <= defs.size() && len > 0);
  }
  return 0;
}
