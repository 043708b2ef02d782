// UTF-8 inputs read as EUC-JP: converted on the cores, and for a dictionary
// the positions in its file and in its image told from each other.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/euc_utf8.h"
#include "src/sys/memory.h"

// Bytes of a side of the position map for each of its blocks.
constexpr size_t kMapBlock = 64;

// A dictionary file in UTF-8 beside its EUC-JP image. Positions are as the
// index holds them: an offset plus one, in the file or in the image's text.
class Utf8Source {
 public:
  // The position map, one block for each 64 bytes of a side (the file, or
  // the image's text): which bytes begin a character, and how many bytes of
  // the other side the bytes before each stand for, as their weights (0, 1
  // or 2, set in ones and twos) after the weight of the blocks before.
  struct Block {
    uint32_t before = 0;
    uint64_t starts = 0, ones = 0, twos = 0;
  };
  uint32_t file_length() const { return uint32_t(file_.size()); }
  // The image position of the character at a file position; 0 where no
  // character starts there or it lies outside the text.
  uint32_t image_position(uint32_t file_pos) const;
  // The file position of the character at an image position, which starts
  // one; past the text, the file's length + 1.
  uint32_t file_position(uint32_t image_pos) const;
  // The file's bytes, as they were loaded.
  std::string_view file_bytes() const { return file_; }
  // The same for many positions at once (into `to`, or in place, each
  // `stride` words after the one before), each as the one above: quicker,
  // by asking for the memory a few positions ahead.
  void image_positions(const uint32_t* pos, uint32_t* to, size_t n) const;
  void file_positions(uint32_t* pos, size_t n, size_t stride = 1) const;
  // The byte column (from 1) in the file of the character at an image
  // position, its line starting at image position line_start.
  uint64_t column_of(uint32_t image_pos, uint32_t line_start) const;

  // What could not be converted (each written as 〓 into the image): the
  // first few thousand of each part of the file, in file order, and the
  // count of them all. A run that does not list them ends at the first.
  std::vector<euc_utf8::Fault> faults;
  uint64_t fault_count = 0;
  // Where the faults kept stand in the file, in their order.
  std::vector<euc_utf8::LineColumn> fault_places() const;
  // The blocks it holds, for a last owner to let go of on the cores.
  std::vector<ZeroBlock*> blocks() { return {&file_block_, &file_map_block_, &text_map_block_}; }

 private:
  friend struct Utf8Conversion;
  ZeroBlock file_block_;           // the file's bytes, as they were loaded
  std::string_view file_;          // the whole file, a byte order mark too
  size_t text_start_ = 0;          // after the mark
  uint32_t text_length_ = 0;       // of the image's text
  // In blocks of zero pages, which the workers touch first.
  ZeroBlock file_map_block_, text_map_block_;
  Block* file_map_ = nullptr;
  Block* text_map_ = nullptr;
  size_t file_blocks_ = 0, text_blocks_ = 0;
};

// An image (image.h) in its block, as a dictionary holds it.
struct HeldImage {
  ZeroBlock& block;
  const uint8_t*& image;
  uint32_t& length;
};

// Makes the UTF-8 text that the image holds (as it was loaded, a file
// named `name`) the EUC-JP image, and returns the file's bytes and the
// position map both ways. Fails at the first character with no EUC-JP
// form, or bytes that are not UTF-8, unless `keep_faults`.
std::shared_ptr<const Utf8Source> convert_utf8_image(HeldImage held, const std::string& name, bool keep_faults);

// The EUC-JP length of a UTF-8 text that reads as it is, on the cores: no
// byte order mark, and every character one of an EUC-JP form whose UTF-8
// it is (not a form that Windows programs write for it, nor a fault). For
// any other text, nothing: it is converted to be read.
std::optional<size_t> euc_length_of_text_read_as_it_is(std::string_view text);

// A UTF-8 text in EUC-JP, converted on the cores; fails at the first fault,
// naming the file, line and column.
std::string euc_of_utf8_text(std::string_view text, const std::string& name);
