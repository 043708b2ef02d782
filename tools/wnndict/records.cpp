// Records by reading, sorted as the merge reads them.
#include "tools/wnndict/records.h"

#include <algorithm>

#include "src/dict/compare.h"
#include "src/dict/wnndict_record.h"

void Records::add(const std::string& reading, const std::string& form) {
  auto [it, fresh] = index_.try_emplace(reading, records_.size());
  if (fresh) records_.push_back({reading, {}});
  auto& forms = records_[it->second].second;
  if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
}

std::string Records::wnndict() {
  std::stable_sort(records_.begin(), records_.end(),
                   [](const auto& a, const auto& b) { return compare_readings(a.first, b.first) < 0; });
  std::string out;
  for (const auto& [reading, forms] : records_) wnndict::append_record(out, reading, forms);
  return out;
}

std::vector<std::pair<std::string, std::vector<std::string>>> Records::by_bytes() const {
  auto sorted = records_;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return sorted;
}
