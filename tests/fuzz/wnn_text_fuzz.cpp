// Fuzz target: the Wnn text reader (from-wnn). What it reads, written for
// atod (to-wnn) and read again, gives the same records; an entry or form
// too long for atod once escaped is refused by the writer.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/sys/errors.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/wnndict/records.h"
#include "tools/wnndict/wnn_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Records first;
  try {
    wnn_text::read_entries("in", text, first);
  } catch (const Failure&) {
    return 0;  // a malformed line, named: what the reader must do
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [reading, forms] : first.by_bytes()) {
    for (const std::string& f : forms) pairs.emplace_back(reading, f);
  }
  std::string written;
  try {
    written = wnn_text::write(pairs, wnn_text::kDefaultHinsi, 0);
  } catch (const Failure& f) {
    // An entry whose escapes make it longer than atod reads of a line, or
    // a form longer than it takes of a word, is refused, named; nothing
    // else is.
    FUZZ_ASSERT(f.message.find("bytes atod reads of a line") != std::string::npos ||
                f.message.find("bytes atod takes of a word") != std::string::npos);
    return 0;
  }
  Records second;
  wnn_text::read_entries("out", written, second);  // a failure here is a fault of the writer
  FUZZ_ASSERT(second.by_bytes() == first.by_bytes());
  return 0;
}
