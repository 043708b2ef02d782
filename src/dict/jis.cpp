// The numbering of two-byte JIS characters for the character counts.
#include "src/dict/euc.h"

#include <vector>

namespace {

// Blocks of the 94 x 94 JIS X 0208 table that get numbers: first and last
// cell number, and what is subtracted from the cell number.
struct Block {
  int first, last, minus;
};

constexpr Block kBlocks[] = {
    {0, 107, 0},        // row 1 symbols and cells 1 to 14 of row 2
    {203, 212, 56},     // digits
    {220, 245, 63},     // Latin capitals
    {252, 277, 69},     // Latin small letters
    {282, 364, 73},     // hiragana
    {376, 461, 84},     // katakana
    {470, 493, 92},     // Greek capitals
    {502, 525, 100},    // Greek small letters
    {564, 596, 138},    // Cyrillic capitals
    {612, 644, 153},    // Cyrillic small letters
    {1410, 4374, 886},  // level-1 kanji
    {4418, 7801, 928},  // level-2 kanji
};

}  // namespace

int jis_row_cell_index(uint8_t c1, uint8_t c2) {
  int hi = c1 & 0x7F, lo = c2 & 0x7F;
  if (lo < 0x21 || lo > 0x7E || hi < 0x21 || hi > 0x73) return 8000;
  int cell = (hi - 0x21) * 94 + (lo - 0x21);
  for (const Block& b : kBlocks) {
    if (cell < b.first) return 8000;  // blocks ascend: it falls in a gap
    if (cell <= b.last) return cell - b.minus;
  }
  return 8000;
}

int jis_row_cell_index_of_cell(int cell) {
  static const std::vector<int> index = [] {
    std::vector<int> ik(kCells);
    for (int c = 0; c < kCells; ++c) ik[size_t(c)] = jis_row_cell_index(cell_lead(c), cell_trail(c));
    return ik;
  }();
  return index[size_t(cell)];
}
