// Fuzz target: the SKK reader (from-skk). What it reads, written as SKK
// (to-skk) and read again, gives the same records.
#include <cstdint>
#include <string>
#include <string_view>

#include "src/sys/errors.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/wnndict/records.h"
#include "tools/wnndict/skk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Records first;
  try {
    skk::read_entries("in", text, first);
  } catch (const Failure&) {
    return 0;
  }
  const std::string written = skk::write(first);
  Records second;
  skk::read_entries("out", written, second);
  FUZZ_ASSERT(second.by_bytes() == first.by_bytes());
  FUZZ_ASSERT(skk::write(second) == written);
  return 0;
}
