// Records gathered by the converters: forms by reading, each pair once,
// written out as wnndict in the order key m's merge reads it.
#pragma once
#include <map>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Records;

// The records of a wnndict text as key m reads it: every line it reads,
// the forms of one reading merged; `formless` counts the lines with a
// reading and no form, which hold no pair.
Records records_of_wnndict(std::string_view text, size_t& formless);

class Records {
 public:
  // Adds the pair; forms keep the order first seen.
  void add(const std::string& reading, const std::string& form);
  size_t size() const { return records_.size(); }

  // wnndict: "reading /form/form/" lines ordered as the merge compares
  // readings (at most 20 bytes, katakana as hiragana, the shorter first);
  // records that compare equal keep the order first seen.
  std::string wnndict();

  // The records in ascending byte order of their readings.
  std::vector<std::pair<std::string, std::vector<std::string>>> by_bytes() const;

 private:
  std::map<std::string, size_t> index_;
  std::vector<std::pair<std::string, std::vector<std::string>>> records_;
};
