// wnndict held whole: its records, their compared readings, the first kana
// reading out of order and where a merge stands, against a plain walk from
// record to record, on files large enough to be split among the cores.
#include <string>
#include <vector>

#include "helpers.h"
#include "src/dict/compare.h"
#include "src/functions/wnn_records.h"
#include "src/parallel/work_crew.h"
#include "src/sys/files.h"

namespace {

// A reading of one to six kana, now and then with a kanji among them or in
// the last place (marked only when not last).
std::string Reading(Rng& rng) {
  const uint32_t chars = 1 + rng(6);
  std::string r;
  for (uint32_t i = 0; i < chars; ++i) {
    if (rng(40) == 0) {
      r += "\xB4\xC1";  // a kanji
    } else {
      r += char(rng(5) == 0 ? 0xA5 : 0xA4);
      r += char(0xA2 + rng(80));
    }
  }
  return r;
}

// The plain rules, record by record.
std::string MarkedForm(std::string r) {
  for (size_t i = 0; i + 2 < r.size(); i += 2) {
    if ((unsigned char)r[i] > 0xA5) {
      r[i] = 0x01;
      break;
    }
  }
  return r;
}

struct Plain {
  std::vector<std::string> records, readings;
  size_t first_unsorted;

  explicit Plain(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
      size_t nl = text.find('\n', at);
      size_t end = nl == text.npos ? text.size() : nl + 1;
      records.push_back(text.substr(at, end - at));
      readings.push_back(MarkedForm(std::string(wnndict::reading_of(records.back()))));
      at = end;
    }
    first_unsorted = records.size();
    std::string last;
    bool any = false;
    for (size_t i = 0; i < readings.size(); ++i) {
      std::string r = readings[i];
      const bool kana = !r.empty() && (r[0] == '\xA4' || r[0] == '\xA5') && r.find('\x01') == r.npos;
      if (!kana) continue;
      if (r.back() == '\n') r.pop_back();
      if (any && compare_readings(r, last) < 0) {
        first_unsorted = i;
        break;
      }
      last = r;
      any = true;
    }
  }
  // The first record whose reading does not sort below r.
  size_t first_not_below(const std::string& r) const {
    for (size_t i = 0; i < readings.size(); ++i) {
      if (compare_readings(readings[i], r) >= 0) return i;
    }
    return readings.size();
  }
};

struct Shape {
  const char* name;
  uint64_t seed;
  enum Order { kSorted, kDescending, kShuffled } order;
  int unsorted_at = -1;  // per mille: one record put out of order there
  bool no_last_newline = false;
  bool unsorted_at_a_part = false;  // the first kana reading of a part below the last before it
};

TEST(WnnRecords, AgreeWithAPlainWalk) {
  const Shape shapes[] = {
      {"sorted", 1, Shape::kSorted},
      {"out of order early", 2, Shape::kSorted, 30},
      {"out of order in the middle", 3, Shape::kSorted, 500},
      {"out of order at the end", 4, Shape::kSorted, 998, true},
      {"descending", 5, Shape::kDescending},
      {"shuffled", 6, Shape::kShuffled, -1, true},
      {"out of order where a part begins", 7, Shape::kSorted, -1, false, true},
  };
  for (const Shape& shape : shapes) {
    ScratchDir dir;
    Rng rng{shape.seed};
    std::vector<std::string> readings;
    for (int i = 0; i < 40000; ++i) readings.push_back(Reading(rng));
    auto folded_less = [](const std::string& a, const std::string& b) { return compare_readings(a, b) < 0; };
    if (shape.order != Shape::kShuffled) std::stable_sort(readings.begin(), readings.end(), folded_less);
    if (shape.order == Shape::kDescending) std::reverse(readings.begin(), readings.end());
    if (shape.unsorted_at >= 0) readings.insert(readings.begin() + long(readings.size() * size_t(shape.unsorted_at) / 1000), "\xA4\xA2");
    std::string text;
    for (const std::string& r : readings) {
      switch (rng(30)) {
        case 0: text += "abc /x/\n"; break;        // not kana: never checked
        case 1: text += "\n"; break;               // an empty line
        case 2: text += " /" + r + "\n"; break;    // blanks and slashes before the reading
        case 3: text += r + "\n"; break;           // nothing but the reading
        default: text += r + " /\xBB\xB3/\xC0\xEE/\n";
      }
    }
    if (shape.no_last_newline) text += "\xA4\xF3 /\xBB\xB3/";
    if (shape.unsorted_at_a_part) {
      // The cores split the file as here (one core: no part but the first).
      const std::vector<std::string_view> parts = split_at_lines(text, worker_count());
      for (size_t at = size_t(parts.back().data() - text.data()); parts.size() > 1 && at < text.size();) {
        const size_t end = text.find('\n', at) + 1;
        const std::string_view r = wnndict::reading_of(std::string_view(text).substr(at, end - at));
        if ((r[0] == '\xA4' || r[0] == '\xA5') && MarkedForm(std::string(r)).find('\x01') == r.npos) {
          text[size_t(r.data() - text.data()) + 1] = '\xA1';  // the first kana of all
          break;
        }
        at = end;
      }
    }
    WriteFile("wnndict", text);

    Input in;
    ASSERT_TRUE(in.try_open("wnndict"));
    const WnnRecords records(in);
    const Plain plain(text);
    ASSERT_EQ(records.size(), plain.records.size()) << shape.name;
    bool same = true;
    for (size_t i = 0; i < records.size() && same; ++i) {
      same = records.record(i) == plain.records[i] && records.reading(i) == plain.readings[i] &&
             records.marked(i) == (plain.readings[i].find('\x01') != std::string::npos);
      EXPECT_TRUE(same) << shape.name << ": record " << i;
    }
    EXPECT_EQ(records.first_unsorted(), plain.first_unsorted) << shape.name;
    // Where a merge stands, for readings of the file and others.
    std::vector<std::string> probes = {"", "\x01", "\xA4\xA1", "\xA4\xF3\xA4\xF3", "\xFF"};
    for (size_t i = 0; i < plain.readings.size(); i += 211) probes.push_back(plain.readings[i]);
    for (int k = 0; k < 50; ++k) probes.push_back(Reading(rng));
    for (size_t k = 0; k < probes.size(); ++k) {
      EXPECT_EQ(records.first_not_below(probes[k]), plain.first_not_below(probes[k])) << shape.name << ": probe " << k;
    }
  }
}

}  // namespace
