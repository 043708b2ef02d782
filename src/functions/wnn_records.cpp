// Holding wnndict whole: its records, their compared readings, and the
// greatest reading of every beginning of the file.
#include "src/functions/wnn_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "src/dict/compare.h"
#include "src/dict/wnndict_record.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"

namespace {

using wnndict::checked_form;
using wnndict::next_line;

// A reading whose order is checked: kana, and not marked.
bool is_checked_kana(std::string_view r) { return wnndict::order_checked(r); }

constexpr size_t kNone = SIZE_MAX;

// What a part of the file tells of its records, found on a worker, which
// fills the file's tables for them; its records are numbered from 0 here.
struct PartFindings {
  size_t from = 0, count = 0;  // its records in the file
  std::vector<uint32_t> marked_records, marked_at;  // the marked ones, and where their readings are
  std::string marked_text;                          // in this text, as marked
  size_t first_kana = kNone;  // its first checked kana reading
  size_t last_kana = kNone;   // and its last
  size_t unsorted = kNone;    // its first kana reading below the one before it in the part
  std::string first_kana_form, last_kana_form, greatest_reading;  // as compared

  void count_records(std::string_view part) {
    for (const char *c = part.data(), *end = c + part.size(); c < end; c = next_line(c, end)) ++count;
  }

  // One pass over the part's lines, filling the places of its records in
  // the file's tables (greatest as record numbers of the file).
  void find(std::string_view text, std::string_view part, uint32_t* starts, uint8_t* marked, uint32_t* greatest) {
    std::string_view greatest_seen;  // the greatest reading of the part so far
    std::string_view last_seen;      // the last checked kana reading, as compared
    size_t i = 0;
    for (const char *c = part.data(), *end = c + part.size(); c < end; ++i) {
      const char* next = next_line(c, end);
      starts[i] = uint32_t(c - text.data());
      std::string_view r = wnndict::reading_of(std::string_view(c, size_t(next - c)));
      c = next;
      const size_t mark = wnndict::mark_at(r);
      marked[i] = mark != r.npos;
      if (mark != r.npos) {
        marked_records.push_back(uint32_t(i));
        marked_at.push_back(uint32_t(marked_text.size()));
        marked_text.append(r);
        marked_text[marked_at.back() + mark] = wnndict::kMark;
        r = std::string_view(marked_text).substr(marked_at.back());
      }
      if (i > 0 && compare_readings(r, greatest_seen) <= 0) {
        greatest[i] = greatest[i - 1];
      } else {
        greatest[i] = uint32_t(from + i);
        // A marked reading is copied: the text it lies in grows.
        greatest_seen = mark != r.npos ? std::string_view(greatest_reading.assign(r)) : r;
      }
      if (!is_checked_kana(r)) continue;
      const std::string_view kana = checked_form(r);
      if (last_kana != kNone && unsorted == kNone && compare_readings(kana, last_seen) < 0) unsorted = i;
      if (first_kana == kNone) {
        first_kana = i;
        first_kana_form.assign(kana);
      }
      last_kana = i;
      last_seen = kana;
    }
    if (i > 0 && greatest_seen.data() != greatest_reading.data()) greatest_reading.assign(greatest_seen);
    if (last_kana != kNone) last_kana_form.assign(last_seen);
  }
};

}  // namespace

// The cores count the records of a part of the file each, then fill their
// tables in place; the parts' greatest readings and kana orders are then
// joined.
WnnRecords::WnnRecords(std::string_view text, const std::string& name) : name_(name), text_(text) {
  if (text_.size() >= 0xFFFFFFFFull) fail(message::wnndict_too_large(name_));
  const std::vector<std::string_view> parts = split_at_lines(text_, worker_count());
  const unsigned n_parts = unsigned(parts.size());
  WorkCrew& crew = run_crew();
  std::vector<PartFindings> found(n_parts);
  crew.run(n_parts, [&](unsigned p) { found[p].count_records(parts[p]); });
  size_t n = 0;
  for (PartFindings& f : found) {
    f.from = n;
    n += f.count;
  }
  starts_.resize(n + 1);
  starts_[n] = uint32_t(text_.size());
  marked_.resize(n);
  greatest_.resize(n);
  crew.run(n_parts, [&](unsigned p) {
    PartFindings& f = found[p];
    f.find(text_, parts[p], starts_.data() + f.from, marked_.data() + f.from, greatest_.data() + f.from);
  });
  for (const PartFindings& f : found) {
    for (size_t k = 0; k < f.marked_records.size(); ++k) {
      marked_records_.push_back(uint32_t(f.from + f.marked_records[k]));
      marked_at_.push_back(uint32_t(marked_text_.size() + f.marked_at[k]));
    }
    marked_text_.append(f.marked_text);
  }
  marked_at_.push_back(uint32_t(marked_text_.size()));

  // The joins, part after part: the first kana reading out of order, and
  // the greatest reading before each part.
  first_unsorted_ = n;
  const std::string* last_kana = nullptr;
  size_t greatest = kNone;
  const std::string* greatest_text = nullptr;
  std::vector<size_t> greatest_before(n_parts, kNone);
  std::vector<const std::string*> greatest_text_before(n_parts, nullptr);
  bool give_way = false;  // some part's greatest readings give way to one before it
  for (unsigned p = 0; p < n_parts; ++p) {
    const PartFindings& f = found[p];
    if (first_unsorted_ == n && f.first_kana != kNone) {
      if (last_kana && compare_readings(f.first_kana_form, *last_kana) < 0) {
        first_unsorted_ = f.from + f.first_kana;
      } else if (f.unsorted != kNone) {
        first_unsorted_ = f.from + f.unsorted;
      }
      last_kana = &f.last_kana_form;
    }
    if (f.count == 0) continue;
    if (greatest_text && compare_readings(reading(f.from), *greatest_text) <= 0) {
      greatest_before[p] = greatest;
      greatest_text_before[p] = greatest_text;
      give_way = true;
    }
    if (!greatest_text || compare_readings(f.greatest_reading, *greatest_text) > 0) {
      greatest = greatest_[f.from + f.count - 1];
      greatest_text = &f.greatest_reading;
    }
  }
  if (!give_way) return;  // a file in order
  // The greatest readings of a part grow from record to record; those up
  // to one that passes the greatest reading before the part give way to
  // that one.
  crew.run(n_parts, [&](unsigned p) {
    if (greatest_before[p] == kNone) return;
    const PartFindings& f = found[p];
    const std::string_view g = *greatest_text_before[p];
    for (size_t i = f.from; i < f.from + f.count && compare_readings(reading(greatest_[i]), g) <= 0; ++i) {
      greatest_[i] = uint32_t(greatest_before[p]);
    }
  });
}

std::string_view WnnRecords::marked_reading(size_t i) const {
  const size_t k = size_t(std::lower_bound(marked_records_.begin(), marked_records_.end(), uint32_t(i)) - marked_records_.begin());
  return std::string_view(marked_text_).substr(marked_at_[k], marked_at_[k + 1] - marked_at_[k]);
}

size_t WnnRecords::first_not_below(std::string_view r) const {
  size_t lo = 0, hi = size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (compare_readings(reading(greatest_[mid]), r) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}
