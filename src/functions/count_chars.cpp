// Key c: how often each two-byte character of nomik occurs, in nomik.kjc.
#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/encoding.h"
#include "src/dict/euc.h"
#include "src/functions/functions.h"
#include "src/parallel/text_windows.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/progress.h"

namespace {

constexpr int kSlots = 7000;
constexpr int kFirstKanji = 524;  // numbers below are symbols, letters and kana
constexpr size_t kBlock = size_t(4) << 20;  // lines read at once, counted by the cores

}  // namespace

void character_counts(const CountOptions& options, Console& con) {
  std::vector<uint64_t> counts(kSlots, 0);  // occurrences of each character number
  std::vector<uint16_t> chars(kSlots, 0);   // the character's two bytes
  con.out("Scanning " + options.text + "\n");
  con.flush();
  TextWindows in;
  if (!in.open(options.text, kBlock)) fail_file(message::cannot_open_nomik, options.text, "cannot open", errno);
  in.take_encoding(options.encoding);
  OutFile out;
  if (!out.open({options.output.name, options.output.utf8 || in.reads_utf8()}, Mode::Text)) fail_file(message::cannot_open_counts, options.output.name, "cannot open", errno);

  // Pairs never span a line end, so whole runs of lines are scanned at
  // once, in parts on the cores, counting by cell of the JIS table; the
  // cells are numbered after.
  const unsigned workers = worker_count();
  WorkCrew& crew = run_crew();
  std::vector<std::vector<uint64_t>> counted(workers);  // each worker's counts, made when first used
  struct alignas(64) Part {
    std::string copy;  // the part translated, where it had to be
    bool ended = false;
  };
  std::vector<Part> part(workers);
  // A line that is not EUC-JP is noted once, on the console.
  FirstForeignLine foreign(!con.quiet() && !in.reads_utf8(), workers);
  // A part of a UTF-8 file is counted as it stands where it can be, else
  // as the text it makes; either way `step` times each pair.
  auto count_part = [&](std::string_view lines, unsigned t, uint64_t step) {
    std::vector<uint64_t>& cells = counted[t];
    auto one = [&](uint8_t c1, uint8_t c2) {
      const int cell = jis_cell(c1, c2);
      if (cell >= 0) cells[size_t(cell)] += step;
    };
    PairsOfUtf8<decltype(one)> pairs{one};
    if (in.each_character(lines, pairs)) return;
    const std::string_view text = in.as_text(lines, part[t].copy, part[t].ended);
    for_each_pair(text, [&](uint8_t c1, uint8_t c2, const uint8_t*) { one(c1, c2); });
    if (step == 1) foreign.scan(t, text);
  };
  std::string_view lines;
  while (in.next(lines)) {
    report_progress(in.bytes_taken(), in.size());
    const std::vector<std::string_view> parts = split_at_lines(lines, workers);
    crew.run(unsigned(parts.size()), [&](unsigned t) {
      if (counted[t].empty()) counted[t].assign(kCells, 0);
      part[t].ended = false;
      count_part(parts[t], t, 1);
    });
    for (size_t t = 0; t < parts.size(); ++t) {
      foreign.add(unsigned(t));
      if (part[t].ended) break;
    }
    // Where the text ends inside the file (a byte 0x1A), the parts after
    // it were no text: their counts are taken back, as they were counted.
    for (size_t t = 0; t < parts.size(); ++t) {
      if (!part[t].ended) continue;
      for (size_t u = t + 1; u < parts.size(); ++u) count_part(parts[u], unsigned(u), uint64_t(-1));
      in.stop();
      break;
    }
  }
  for (int cell = 0; cell < kCells; ++cell) {
    uint64_t count = 0;
    for (const auto& c : counted) count += c.empty() ? 0 : c[size_t(cell)];
    if (count == 0) continue;
    const uint8_t c1 = cell_lead(cell), c2 = cell_trail(cell);
    int ik = jis_row_cell_index(c1, c2);
    if (ik >= kSlots) continue;
    counts[size_t(ik)] += count;
    chars[size_t(ik)] = uint16_t(c1 << 8 | c2);
  }

  uint64_t nrkana = 0, kanatot = 0, nrkanj = 0, kanjtot = 0;
  char buf[96];
  for (int ik = 0; ik < kSlots; ++ik) {
    const uint64_t count = counts[size_t(ik)];
    if (count == 0) continue;
    int n = snprintf(buf, sizeof buf, " %04" PRIu64 " Character : %c%c\n", count, char(chars[size_t(ik)] >> 8),
                     char(chars[size_t(ik)] & 0xFF));
    out.write(buf, size_t(n));
    if (ik < kFirstKanji) {
      ++nrkana;
      kanatot += count;
    } else {
      ++nrkanj;
      kanjtot += count;
    }
  }
  int n = snprintf(buf, sizeof buf, "   %" PRIu64 " Occurrences of %" PRIu64 " kana \n", kanatot, nrkana);
  out.write(buf, size_t(n));
  n = snprintf(buf, sizeof buf, "   %" PRIu64 " Occurrences of %" PRIu64 " kanji \n", kanjtot, nrkanj);
  out.write(buf, size_t(n));
  out.close();
  if (foreign.line()) con.out(message::lines_not_euc(options.text, foreign.line()));
}
