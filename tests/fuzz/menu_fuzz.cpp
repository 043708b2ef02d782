// Fuzz target: the menu, the whole tool run in-process on one fuzzed case:
// the dictionary and index loading with each function.
//
// The input is: a menu key selector, a flags byte, a number byte, then the
// dictionary, "@@ZRI@@", the index, "@@WNN@@", the Wnn dictionary (a
// missing marker leaves the parts after it empty). Flag 0x01 builds the
// index from the dictionary instead of taking the fuzzed bytes; 0x02 and
// 0x04 choose the print order (0, 1 or another key) and 0x08 the tabs.

#include <cstdint>
#include <string>
#include <string_view>

#include "src/app/menu.h"
#include "src/dict/index_builder.h"
#include "src/sys/console.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_own_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const char kKeys[] = "mpsdhckM";
  const char key = kKeys[data[0] % 8];
  const uint8_t flags = data[1];
  const int number = data[2];
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::string_view dict = fuzz::cut(rest, "@@ZRI@@");
  std::string_view zri = fuzz::cut(rest, "@@WNN@@");
  std::string_view wnn = rest;

  fuzz::clear_folder();
  fuzz::write_file("nomik", dict);
  fuzz::write_file("nomik.zri", (flags & 0x01) ? std::string_view(build_index_file(dict, false)) : zri);
  fuzz::write_file("wnndict", wnn);

  std::string keys(1, key);
  if (key == 'p') {
    keys += "01x"[(flags >> 1) % 3];
    keys += (flags & 0x08) ? 'y' : 'n';
  } else if (key == 's') {
    keys += std::to_string(number) + "\n";  // 0 is asked again, then end of input
  }
  Console con(keys, nullptr, nullptr);
  run_menu(con);
  return 0;
}
