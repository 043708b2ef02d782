// Fuzz target: the index builder. Every index it makes fits its dictionary
// as check reads it, and lookup finds every word the index holds.
//
// The input: a flags byte (0x01: all words), then the dictionary.
#include <cstdint>
#include <string>
#include <string_view>

#include "src/dict/dictionary_line.h"
#include "src/dict/index_builder.h"
#include "src/functions/functions.h"
#include "src/sys/console.h"
#include "src/sys/out_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool all_words = data[0] & 0x01;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string index = build_index_file(text, all_words);
  FUZZ_ASSERT(entry_of(index, 0) == text.size());
  fuzz::HeldDictionary held(text, index);
  const Dictionary& d = held.d;

  std::string out, err;
  Console con("", &out, &err);
  CheckOptions options;
  options.text = false;
  if (check(d, options, con) != 0) {
    fprintf(stderr, "%s", err.c_str());
    FUZZ_ASSERT(!"an index the builder made does not fit");
  }

  OutFile none;
  FUZZ_ASSERT(none.open(OutputName("/dev/null"), Mode::Binary));
  const uint32_t step = d.last_entry / 16 + 1;
  for (uint32_t e = 1; e <= d.last_entry; e += step) {
    const uint32_t pos = d.index[e];
    const size_t n = dictionary_line::lookup_word_length(d.image, pos);
    if (n == 0) continue;
    const std::string word(d.chars() + pos, n);
    FUZZ_ASSERT(lookup(d, {{word}, false, false}, none));
    FUZZ_ASSERT(lookup(d, {{word.substr(0, 1)}, true, false}, none));
  }
  none.close();
  return 0;
}
