// Fuzz target: a UTF-8 dictionary made the EUC-JP image. The image is what
// the plain conversion makes of the text, the faults are counted alike, the
// position map goes there and back at every character, and the wnndict
// reader agrees or names a fault.
#include <cstdint>
#include <string>

#include "src/dict/dictionary.h"
#include "src/dict/image.h"
#include "src/dict/utf8_image.h"
#include "src/sys/errors.h"
#include "src/sys/euc_utf8.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  Dictionary d;
  if (!d.image_block.allocate(image_size(size))) return 0;
  uint8_t* img = static_cast<uint8_t*>(d.image_block.data());
  memcpy(img + 1, data, size);
  frame_image(img, size);
  d.image = img;
  d.length = uint32_t(size);
  d.utf8 = convert_utf8_image({d.image_block, d.image, d.length}, "u8", true);
  FUZZ_ASSERT(d.utf8 && d.file_length() == size);

  // The plain conversion of the text after a byte order mark.
  const size_t start = file.substr(0, 3) == euc_utf8::kByteOrderMark ? 3 : 0;
  std::string plain(2 * size + 16, '\0');
  uint64_t faults = 0;
  const size_t n = euc_utf8::to_euc(euc_utf8::tables(), data + start, size - start,
                                    reinterpret_cast<uint8_t*>(plain.data()), [&](const euc_utf8::Fault&) { ++faults; });
  plain.resize(n);
  FUZZ_ASSERT(std::string_view(d.chars() + 1, d.length) == plain);
  FUZZ_ASSERT(d.utf8->fault_count == faults);
  FUZZ_ASSERT(d.utf8->faults.size() <= faults);

  // There and back: every character's position, and no other.
  uint32_t last = 0;
  for (size_t off = 0; off < size; ++off) {
    const uint32_t at = d.utf8->image_position(uint32_t(off + 1));
    if (at == 0) continue;
    FUZZ_ASSERT(at > last && at <= d.length);
    FUZZ_ASSERT(d.position_in_file(at) == off + 1);
    last = at;
  }
  FUZZ_ASSERT(d.position_in_file(d.length + 1) == size + 1);

  // The wnndict reader makes the same text, or fails at a fault.
  try {
    FUZZ_ASSERT(euc_of_utf8_text(file, "w") == plain && faults == 0);
  } catch (const Failure& f) {
    FUZZ_ASSERT(faults > 0 && f.message.rfind("w:", 0) == 0);
  }
  return 0;
}
