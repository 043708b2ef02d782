// Fuzz target: a UTF-8 dictionary made the EUC-JP image. The image is what
// the plain conversion makes of the text, the faults are counted alike, the
// position map goes there and back at every character, the wnndict
// reader agrees or names a fault, a text said to read as it is comes back
// from its EUC-JP as it was, and its pairs taken a character at a time
// are those of its EUC-JP.
#include <cstdint>
#include <optional>
#include <string>

#include "src/dict/dictionary.h"
#include "src/dict/euc.h"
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

  // A text read as it is is one whose EUC-JP, written back in UTF-8 as the
  // tables write it, is the text itself, without a byte order mark.
  std::string back;
  const euc_utf8::Tables& t = euc_utf8::tables();
  for (size_t at = 0; at < plain.size();) {
    const euc_utf8::Decoded c = euc_utf8::decode_euc(t, reinterpret_cast<const uint8_t*>(plain.data()) + at, plain.size() - at);
    if (c.bytes == 0) {
      back += '?';  // no EUC-JP (a fault's geta mark is)
      ++at;
      continue;
    }
    for (unsigned k = 0; k < euc_utf8::packed_length(c.utf8); ++k) back += char(c.utf8 >> (8 * k));
    at += c.bytes;
  }
  const std::optional<size_t> as_it_is = euc_length_of_text_read_as_it_is(file);
  FUZZ_ASSERT(as_it_is.has_value() == (start == 0 && faults == 0 && back == file));
  FUZZ_ASSERT(!as_it_is || *as_it_is == plain.size());

  // The pairs taken a character at a time are those of the EUC-JP.
  std::string walked, pairs;
  for_each_pair(plain, [&](uint8_t c1, uint8_t c2, const uint8_t*) { walked += char(c1), walked += char(c2); });
  auto take = [&](uint8_t c1, uint8_t c2) { pairs += char(c1), pairs += char(c2); };
  PairsOfUtf8<decltype(take)> by_character{take};
  euc_utf8::each_character(t, data + start, size - start, by_character);
  FUZZ_ASSERT(pairs == walked);
  return 0;
}
