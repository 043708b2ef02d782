// UTF-8 inputs read as EUC-JP: converted on the cores, and for a dictionary
// the positions in its file and in its image told from each other.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/euc_utf8.h"
#include "src/sys/memory.h"

// A dictionary file in UTF-8 beside its EUC-JP image. Positions are as the
// index holds them: an offset plus one, in the file or in the image's text.
class Utf8Source {
 public:
  uint32_t file_length() const { return uint32_t(file_.size()); }
  // The image position of the character at a file position; 0 where no
  // character starts there or it lies outside the text.
  uint32_t image_position(uint32_t file_pos) const;
  // The file position of the character at an image position, which starts
  // one; past the text, the file's length + 1.
  uint32_t file_position(uint32_t image_pos) const;
  // The line and byte column in the file of the character at an image
  // position, for findings.
  euc_utf8::LineColumn line_column_of(uint32_t image_pos) const;

  // What could not be converted (each written as 〓 into the image): the
  // first few thousand of each part of the file, in file order, and the
  // count of them all. A run that does not list them ends at the first.
  std::vector<euc_utf8::Fault> faults;
  uint64_t fault_count = 0;
  euc_utf8::LineColumn line_column_at(size_t file_offset) const;

 private:
  friend void convert_utf8_image(class Dictionary& d, bool keep_faults);
  ZeroBlock file_block_;           // the file's bytes, as they were loaded
  std::string_view file_;          // the whole file, a byte order mark too
  size_t text_start_ = 0;          // after the mark
  const uint8_t* text_ = nullptr;  // the image's text
  uint32_t text_length_ = 0;
  // For each 64 bytes of the file: the image offset of the first character
  // at or after the block's start, and how far into the block it starts.
  std::vector<uint32_t> block_text_;
  std::vector<uint8_t> block_skip_;
};

// Makes the UTF-8 text that d's image holds (as it was loaded) the EUC-JP
// image, keeping the file's bytes and the position map in d.utf8. Fails at
// the first character with no EUC-JP form, or bytes that are not UTF-8,
// unless `keep_faults`.
void convert_utf8_image(Dictionary& d, bool keep_faults);

// A UTF-8 text in EUC-JP, converted on the cores; fails at the first fault,
// naming the file, line and column.
std::string euc_of_utf8_text(std::string_view text, const std::string& name);
