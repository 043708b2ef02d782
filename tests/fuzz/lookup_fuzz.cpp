// Fuzz target: lookup on any dictionary and index the loader takes, with
// words from the input: lines found, or the entry that does not fit named.
//
// The input: a flags byte (0x01 --prefix), the dictionary, "@@ZRI@@", the
// index file, "@@WORDS@@", the words one a line.
#include <cstdint>
#include <string>
#include <string_view>

#include "src/functions/functions.h"
#include "src/sys/errors.h"
#include "src/sys/out_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view text = fuzz::cut(rest, "@@ZRI@@");
  const std::string_view index = fuzz::cut(rest, "@@WORDS@@");
  fuzz::HeldDictionary held(text, index);
  LookupOptions options;
  options.prefix = data[0] & 0x01;
  while (!rest.empty()) options.words.emplace_back(fuzz::cut(rest, "\n"));
  OutFile none;
  FUZZ_ASSERT(none.open(OutputName("/dev/null"), Mode::Binary));
  try {
    DictionaryFiles files;
    files.check_every_entry = false;  // as the command line loads it for lookup
    check_loaded_index(held.d, files);
    lookup(held.d, options, none);
  } catch (const Failure&) {
    // an index that does not fit, named
  }
  none.close();
  return 0;
}
