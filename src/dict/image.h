// The dictionary image: the text framed by newlines, with zero room after.
//
// Position 0 holds a newline, positions 1 .. length the text, length + 1 a
// newline, and zero bytes follow: every line, the last too, ends at a
// newline, every line starts after one, and a 20-byte key or a 16-byte
// scan read past the end finds zeros.
#pragma once
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string_view>
#include <vector>

#include "src/sys/memory.h"

// Zero bytes after the closing newline.
constexpr size_t kImageRoom = 98;

// The bytes an image of a text of `length` bytes takes.
constexpr size_t image_size(size_t length) { return length + 2 + kImageRoom; }

// The longest text whose image positions, room included, are 32-bit.
constexpr uint64_t kLongestText = 0xFFFFFFFFull - image_size(0);

// Frames the text that stands at block + 1, in a block of zero bytes of
// image_size(length).
inline void frame_image(uint8_t* block, size_t length) {
  block[0] = '\n';
  block[length + 1] = '\n';
}

// An image of the text in memory of its own.
inline std::vector<uint8_t> image_of(std::string_view text) {
  std::vector<uint8_t> img(image_size(text.size()), 0);
  std::copy(text.begin(), text.end(), img.begin() + 1);
  frame_image(img.data(), text.size());
  return img;
}

// Maps a file of `length` bytes (more than 0) as an image into `block`,
// with no byte of it copied: the leading newline is the last byte of an
// anonymous page placed before the file's pages, the closing newline and
// the zero room fall on the file's last page (made private where written)
// or on the anonymous page after it. Null when it cannot be mapped.
inline uint8_t* map_image(ZeroBlock& block, int fd, size_t length) {
  const size_t page = page_size();
  if (!block.allocate(page + round_up_to_pages(length) + page, false)) return nullptr;
  if (!block.map_file(fd, length, page)) return nullptr;
  uint8_t* img = static_cast<uint8_t*>(block.data()) + page - 1;
  frame_image(img, length);
  return img;
}
