// Fuzz target: the server's answers on any dictionary and index the loader
// takes, for any query string or line number: a status and a body of its
// type, never a crash or a read outside the text; JSON answers are valid
// UTF-8.
//
// The input: a flags byte (0x01 the entry page, else the API), the
// dictionary, "@@ZRI@@", the index file, "@@QUERY@@", the query string
// (q=..&mode=..&limit=..&offset=..) or the line number.
#include <httplib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "src/functions/entries.h"
#include "src/functions/functions.h"
#include "src/sys/errors.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = uint8_t(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view text = fuzz::cut(rest, "@@ZRI@@");
  const std::string_view index = fuzz::cut(rest, "@@QUERY@@");
  fuzz::HeldDictionary held(text, index);
  try {
    DictionaryFiles files;
    files.check_every_entry = false;  // as serve loads it
    check_loaded_index(held.d, files);
    const EntryLines lines(held.d);
    Answer a;
    if (data[0] & 0x01) {
      a = entry_answer(held.d, lines, std::string(rest));
    } else {
      httplib::Params params;
      httplib::detail::parse_query_text(std::string(rest), params);
      auto param = [&](const char* name) {
        const auto at = params.find(name);
        return at == params.end() ? std::string() : at->second;
      };
      a = api_lookup_answer(held.d, lines, parse_api_query(param("q"), param("mode"), param("limit"), param("offset")));
      FUZZ_ASSERT(a.status != 200 || a.body.rfind("{\"query\":", 0) == 0);
    }
    FUZZ_ASSERT(a.status == 200 || a.status == 400 || a.status == 404);
    FUZZ_ASSERT(!a.body.empty());
    if (a.type == kJson && a.status == 200) FUZZ_ASSERT(valid_utf8(a.body));
  } catch (const Failure&) {
    // an index that does not fit, named
  }
  return 0;
}
