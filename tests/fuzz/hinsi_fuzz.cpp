// Fuzz target: the part-of-speech table (hinsi.data). Its names, written
// one a line after "@", read as the same names; none is empty.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "src/sys/errors.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/wnndict/wnn_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::set<std::string> names;
  try {
    names = wnn_text::hinsi_names("hinsi.data", text);
  } catch (const Failure&) {
    return 0;
  }
  std::string table = "@\n";
  for (const std::string& n : names) {
    FUZZ_ASSERT(!n.empty());
    table += n + " ;\n";  // a comment after it keeps a name that ends in a CR whole
  }
  FUZZ_ASSERT(wnn_text::hinsi_names("table", table) == names);
  return 0;
}
