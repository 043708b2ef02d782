// Fuzz target: the wnndict record reader. Sorting takes every line key m
// reads; sorted twice is sorted once; the sorted file is in the order key
// m checks, and holds every pair of the input.
#include <cstdint>
#include <string>
#include <string_view>

#include "src/dict/wnndict_record.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/wnndict/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t formless = 0;
  Records first = records_of_wnndict(text, formless);
  const std::string once = first.wnndict();
  Records second = records_of_wnndict(once, formless);
  FUZZ_ASSERT(formless == 0);
  FUZZ_ASSERT(second.by_bytes() == first.by_bytes());
  FUZZ_ASSERT(second.wnndict() == once);
  wnndict::Reader reader(once);
  while (reader.next()) FUZZ_ASSERT(!reader.out_of_order());
  return 0;
}
