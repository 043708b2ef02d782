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

// Zero bytes after the closing newline.
constexpr size_t kImageRoom = 98;

// The bytes an image of a text of `length` bytes takes.
constexpr size_t image_size(size_t length) { return length + 2 + kImageRoom; }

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
