// Fuzz target: check on any dictionary and any index: findings, never a
// crash, and the same findings in both forms; a UTF-8 dictionary read as it
// is, the same findings as the same dictionary converted.
//
// The input: a flags byte (0x01 no text, 0x02 no index, 0x04 --max 3, 0x08
// the dictionary is UTF-8), the dictionary, "@@ZRI@@", the index file.
#include <cstdint>
#include <string>
#include <string_view>

#include "src/dict/utf8_image.h"
#include "src/functions/functions.h"
#include "src/sys/console.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view text = fuzz::cut(rest, "@@ZRI@@");
  fuzz::HeldDictionary held(text, rest);
  CheckOptions options;
  options.text = !(flags & 0x01);
  options.index = !(flags & 0x02);
  if (flags & 0x04) options.max = 3;
  std::string out, err;
  Console con("", &out, &err);
  const int status = check(held.d, options, con);
  FUZZ_ASSERT(status == 0 || status == 1);
  FUZZ_ASSERT(!err.empty() && err.back() == '\n');
  // An error said makes the status 1; past --max an error is counted for
  // the status and the summary without being said.
  const bool said_error = err.find(": error: ") != std::string::npos;
  const std::string summary = err.substr(err.rfind('\n', err.size() - 2) + 1);
  const bool counted_error = summary.find(": 0 errors,") == std::string::npos &&
                             summary.find(" not checked;") == std::string::npos;
  const bool index_misfit = summary.find("does not fit") != std::string::npos;
  if (said_error) FUZZ_ASSERT(status == 1);
  FUZZ_ASSERT((status == 1) == (said_error || counted_error || index_misfit));
  if (!options.max) FUZZ_ASSERT((status == 1) == said_error);
  if (!(flags & 0x08) || !euc_length_of_text_read_as_it_is(text)) return 0;
  // The same text as UTF-8: read as it is, and converted with its index's
  // positions mapped, as the loader makes them.
  held.d.unconverted_utf8 = true;
  std::string as_it_is;
  Console con_as_it_is("", &out, &as_it_is);
  const int status_as_it_is = check(held.d, options, con_as_it_is);
  Dictionary converted = dictionary_of_text(text, InputEncoding::Utf8, held.d.text_name);
  std::vector<uint32_t> mapped(held.entries.size(), 0);
  if (held.d.index_entries > 0) mapped[0] = held.entries[0];
  if (held.d.index_entries > 1) converted.utf8->image_positions(held.entries.data() + 1, mapped.data() + 1, held.d.index_entries - 1);
  converted.index = mapped.data();
  converted.index_entries = held.d.index_entries;
  converted.last_entry = held.d.last_entry;
  converted.index_name = held.d.index_name;
  std::string of_converted;
  Console con_converted("", &out, &of_converted);
  FUZZ_ASSERT(check(converted, options, con_converted) == status_as_it_is);
  FUZZ_ASSERT(as_it_is == of_converted);
  return 0;
}
