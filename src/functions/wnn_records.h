// wnndict held whole for the Wnn merge: its records, the reading of each
// as the merge compares it, and where the merge stands at any reading.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/wnndict_record.h"
#include "src/parallel/input.h"
#include "src/sys/memory.h"

class WnnRecords {
 public:
  // The reading the merge meets at the end of the file: 0xFF sorts after
  // every kana reading.
  static constexpr std::string_view kEndReading = "\xFF";

  // Splits the whole of wnndict, which must stay open.
  explicit WnnRecords(Input& in) : WnnRecords(in.text(), in.name()) {}
  // Text that lasts as long as the records, named NAME in messages.
  WnnRecords(std::string_view text, const std::string& name);

  size_t size() const { return starts_.size() - 1; }
  const std::string& name() const { return name_; }
  // Record i as the file holds it, with its newline (the last may lack one).
  std::string_view record(size_t i) const {
    return text_.substr(starts_[i], starts_[i + 1] - starts_[i]);
  }
  // Its reading as the merge compares it: a lead byte above 0xA5 in any
  // character but the last is marked as 0x01 (a kana reading with kanji in
  // it), so that it sorts before every kana reading.
  std::string_view reading(size_t i) const {
    return marked_[i] ? marked_reading(i) : wnndict::reading_of(record(i));
  }
  bool marked(size_t i) const { return marked_[i] != 0; }
  // The first record whose kana reading sorts below the kana reading
  // before it (see WnnReader), or size() when the readings are in order.
  size_t first_unsorted() const { return first_unsorted_; }

  // Where a merge that has come to `reading` stands: the first record
  // whose reading does not sort below it, size() for the end of the file.
  // Because the merge only goes forward, this holds for the greatest
  // reading the merge has come to, whatever the order of the records.
  size_t first_not_below(std::string_view reading) const;

 private:
  std::string_view marked_reading(size_t i) const;

  std::string name_;
  std::string_view text_;
  // Filled by the workers, a part each.
  template <class T>
  using Filled = std::vector<T, UnclearedAllocator<T>>;
  Filled<uint32_t> starts_;    // record i spans starts_[i] .. starts_[i + 1]
  Filled<uint8_t> marked_;     // 1 for a record whose reading is marked
  Filled<uint32_t> greatest_;  // the record of the greatest reading of 0 .. i
  // The marked readings, few: their records in order, and their text.
  std::vector<uint32_t> marked_records_, marked_at_;
  std::string marked_text_;
  size_t first_unsorted_ = 0;
};
