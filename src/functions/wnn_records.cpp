// Holding wnndict whole: its records, their compared readings, and the
// greatest reading of every beginning of the file.
#include "src/functions/wnn_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "src/dict/compare.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"

std::string_view reading_of_record(std::string_view rec) {
  auto delimits = [](char c) { return c == ' ' || c == '/'; };
  size_t i = 0;
  while (i < rec.size() && delimits(rec[i])) ++i;
  size_t end = i;
  while (end < rec.size() && !delimits(rec[end])) ++end;
  return rec.substr(i, end - i);
}

int32_t split_tokens(std::string_view rec, std::vector<std::string_view>& tokens) {
  const std::string_view reading = reading_of_record(rec);
  const size_t end = size_t(reading.data() - rec.data()) + reading.size();
  int32_t n = 0;
  for (size_t pos = end < rec.size() ? end + 1 : end;;) {
    pos = rec.find_first_not_of('/', pos);
    if (pos == rec.npos) break;
    size_t stop = rec.find('/', pos);
    if (stop == rec.npos) stop = rec.size();
    if (size_t(n) >= tokens.size()) tokens.resize(tokens.size() * 2);
    tokens[size_t(n)] = rec.substr(pos, stop - pos);
    ++n;
    pos = stop;
  }
  return n - 1;
}

namespace {

// The first lead byte above 0xA5 among all characters but the last, or
// npos.
size_t kanji_to_mark(std::string_view r) {
  for (size_t i = 0; i + 2 < r.size(); i += 2) {
    if ((unsigned char)r[i] > 0xA5) return i;
  }
  return std::string_view::npos;
}

// A reading whose order is checked: kana, and not marked.
bool is_checked_kana(std::string_view r) {
  const uint8_t first = r.empty() ? 0 : uint8_t(r[0]);
  return (first == 0xA4 || first == 0xA5) && r.find('\x01') == r.npos;
}
// It is compared without the line end of a record that has nothing else.
std::string_view checked_form(std::string_view r) { return r.back() == '\n' ? r.substr(0, r.size() - 1) : r; }

constexpr size_t kNone = SIZE_MAX;

// What a part of the file tells of its records, found on a worker.
struct PartFindings {
  size_t from = 0, to = 0;     // its records
  size_t first_kana = kNone;   // its first checked kana reading
  size_t last_kana = kNone;    // and its last
  size_t unsorted = kNone;     // its first kana reading below the one before it in the part
};

}  // namespace

// The records are split by the cores, a part of the file each; the parts'
// greatest readings and kana orders are then joined.
WnnRecords::WnnRecords(const WholeText& in) : name_(in.name()), text_(in.text()) {
  if (text_.size() >= 0xFFFFFFFFull) fail(message::wnndict_too_large(name_));
  const std::vector<std::string_view> parts = split_at_lines(text_, worker_count());
  const unsigned n_parts = unsigned(parts.size());
  WorkCrew& crew = run_crew();
  std::vector<PartFindings> found(n_parts);
  auto next_line = [](const char* c, const char* end) {
    const void* nl = memchr(c, '\n', size_t(end - c));
    return nl ? static_cast<const char*>(nl) + 1 : end;
  };
  // The records of each part are counted first, so that each part fills
  // places of its own.
  crew.run(n_parts, [&](unsigned p) {
    size_t count = 0;
    for (const char *c = parts[p].data(), *end = c + parts[p].size(); c < end; c = next_line(c, end)) ++count;
    found[p].to = count;
  });
  size_t n = 0;
  for (PartFindings& f : found) {
    f.from = n;
    n += f.to;
    f.to = n;
  }
  starts_.resize(n + 1);
  starts_[n] = uint32_t(text_.size());
  marked_.resize(n);
  greatest_.resize(n);
  // Where each record starts, first: a part's last record ends where the
  // next part's first starts.
  crew.run(n_parts, [&](unsigned p) {
    const char* c = parts[p].data();
    const char* const end = c + parts[p].size();
    for (size_t i = found[p].from; i < found[p].to; ++i, c = next_line(c, end)) starts_[i] = uint32_t(c - text_.data());
  });
  crew.run(n_parts, [&](unsigned p) {
    PartFindings& f = found[p];
    std::string marked_copy, greatest_copy;
    std::string_view greatest;   // the greatest reading of the part so far
    std::string_view last_kana;  // the last checked kana reading, as compared
    for (size_t i = f.from; i < f.to; ++i) {
      std::string_view r = reading_of_record(record(i));
      const size_t mark = kanji_to_mark(r);
      marked_[i] = mark != r.npos;
      if (mark != r.npos) {
        marked_copy.assign(r);
        marked_copy[mark] = 0x01;
        r = marked_copy;
      }
      if (i > f.from && compare_readings(r, greatest) <= 0) {
        greatest_[i] = greatest_[i - 1];
      } else {
        greatest_[i] = uint32_t(i);
        greatest = marked_[i] ? std::string_view(greatest_copy.assign(r)) : r;
      }
      if (!is_checked_kana(r)) continue;
      const std::string_view kana = checked_form(r);
      if (f.last_kana != kNone && f.unsorted == kNone && compare_readings(kana, last_kana) < 0) f.unsorted = i;
      if (f.first_kana == kNone) f.first_kana = i;
      f.last_kana = i;
      last_kana = kana;
    }
  });
  for (size_t i = 0; i < n; ++i) {
    if (!marked_[i]) continue;
    const std::string_view r = reading_of_record(record(i));
    marked_records_.push_back(uint32_t(i));
    marked_at_.push_back(uint32_t(marked_text_.size()));
    marked_text_.append(r);
    marked_text_[marked_at_.back() + kanji_to_mark(r)] = 0x01;
  }
  marked_at_.push_back(uint32_t(marked_text_.size()));

  // The joins, part after part: the first kana reading out of order, and
  // the greatest reading before each part.
  first_unsorted_ = n;
  size_t last_kana = kNone;
  std::vector<size_t> greatest_before(n_parts, kNone);
  size_t greatest = kNone;
  for (unsigned p = 0; p < n_parts; ++p) {
    const PartFindings& f = found[p];
    if (first_unsorted_ == n && f.first_kana != kNone) {
      if (last_kana != kNone && compare_readings(checked_form(reading(f.first_kana)), checked_form(reading(last_kana))) < 0) {
        first_unsorted_ = f.first_kana;
      } else if (f.unsorted != kNone) {
        first_unsorted_ = f.unsorted;
      }
      last_kana = f.last_kana;
    }
    greatest_before[p] = greatest;
    if (f.to > f.from) {
      const size_t own = greatest_[f.to - 1];
      if (greatest == kNone || compare_readings(reading(own), reading(greatest)) > 0) greatest = own;
    }
  }
  crew.run(n_parts, [&](unsigned p) {
    const size_t before = greatest_before[p];
    if (before == kNone) return;
    const std::string_view g = reading(before);
    for (size_t i = found[p].from; i < found[p].to; ++i) {
      if (compare_readings(reading(greatest_[i]), g) <= 0) greatest_[i] = uint32_t(before);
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
