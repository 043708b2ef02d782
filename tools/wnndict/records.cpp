// Records by reading, sorted as the merge reads them.
#include "tools/wnndict/records.h"

#include <algorithm>
#include <string>

#include "src/dict/compare.h"
#include "src/dict/wnndict_record.h"

// Gathers forms under their readings and turns them into sorted records. index_ holds each
// reading's position in records_, so the two must change together: add appends to both, wnndict
// reorders records_ and rebuilds index_, and by_bytes sorts a copy. records_of_wnndict fills a
// Records from text through add, which drops repeated pairs.
void Records::add(const std::string& reading, const std::string& form) {
  auto [it, fresh] = index_.try_emplace(reading, records_.size());
  if (fresh) records_.push_back({reading, {}});
  auto& forms = records_[it->second].second;
  if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
}

std::string Records::wnndict() {
  // Readings compared as the merge compares them: marked where they hold a
  // kanji before their last character.
  std::vector<std::pair<std::string, size_t>> keys(records_.size());
  for (size_t i = 0; i < records_.size(); ++i) {
    keys[i] = {records_[i].first, i};
    const size_t mark = wnndict::mark_at(keys[i].first);
    // Only the key's copy is overwritten; the reading written out keeps its own bytes.
    if (mark != std::string::npos) keys[i].first[mark] = wnndict::kMark;
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return compare_readings(a.first, b.first) < 0; });
  std::vector<std::pair<std::string, std::vector<std::string>>> sorted(records_.size());
  // Each position occurs once in keys, so no record is moved from twice.
  for (size_t i = 0; i < keys.size(); ++i) sorted[i] = std::move(records_[keys[i].second]);
  records_ = std::move(sorted);
  // The old positions are stale after the sort; a later add would put forms under another reading.
  index_.clear();
  for (size_t i = 0; i < records_.size(); ++i) index_[records_[i].first] = i;
  std::string out;
  for (const auto& [reading, forms] : records_) wnndict::append_record(out, reading, forms);
  return out;
}

std::vector<std::pair<std::string, std::vector<std::string>>> Records::by_bytes() const {
  auto sorted = records_;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return sorted;
}

Records records_of_wnndict(std::string_view text, size_t& formless) {
  Records records;
  formless = 0;
  wnndict::Reader reader(text);
  while (reader.next()) {
    if (reader.oddity() == wnndict::Oddity::Empty) continue;
    const std::vector<std::string_view> forms = reader.forms();
    // Such a line never reaches add, so its reading gets no record from it.
    if (forms.empty()) ++formless;
    const std::string reading(reader.reading());
    for (std::string_view f : forms) records.add(reading, std::string(f));
  }
  return records;
}
