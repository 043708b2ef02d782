// Key k: every use in nomik of a character that wnndict lacks, in nomik.knj.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/encoding.h"
#include "src/dict/euc.h"
#include "src/dict/index_walk.h"
#include "src/functions/functions.h"
#include "src/parallel/text_windows.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/progress.h"

namespace {

constexpr int kSlots = 7000;

constexpr size_t kBlock = size_t(4) << 20;       // lines read at once, scanned by the cores
constexpr size_t kSlice = size_t(16) << 10;      // lines a worker scans between looks at its output
constexpr size_t kShareBytes = size_t(256) << 10;  // reports a worker holds before it leaves off

// Where reports go: a worker's share, or the file itself.
struct ToShare {
  TextShare& s;
  void put(const char* p, size_t n) {
    char* o = s.reserve(n);
    memcpy(o, p, n);
    s.commit(o + n);
  }
};
struct ToFile {
  OutFile& fo;
  void put(const char* p, size_t n) { fo.write_plain(p, n); }
};

// One report: the character and its whole line. The text stream has
// dropped every carriage return, so the line's only newline is its last
// byte; a report always ends its line with the file's line end.
template <class Out>
void report(Out& out, uint8_t c1, uint8_t c2, std::string_view line) {
  const char head[] = {' ', 'M', 'i', 's', 's', 'i', 'n', 'g', ' ', 'k', 'a', 'n', 'j', 'i', ':', ' ',
                       char(c1), char(c2), ':', ' '};
  out.put(head, sizeof head);
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  out.put(line.data(), line.size());
  out.put("\r\n", 2);
}

// The line (with its newline, when it has one) that holds offset at.
std::string_view line_around(std::string_view lines, size_t at) {
  size_t from = lines.rfind('\n', at);
  from = from == lines.npos ? 0 : from + 1;
  size_t to = lines.find('\n', at);
  to = to == lines.npos ? lines.size() : to + 1;
  return lines.substr(from, to - from);
}

// Reports every character of the lines from offset `from` on that is
// numbered and missing, until `full()` says the output holds enough;
// returns the offset it stopped at (the size of the lines when done).
template <class Out, class Full>
size_t report_missing(std::string_view lines, size_t from, const std::vector<uint8_t>& missing, Out& out, Full&& full) {
  std::string_view line;  // the line of the last report
  const uint8_t* const base = reinterpret_cast<const uint8_t*>(lines.data());
  const uint8_t* stop = for_each_pair(lines.substr(from), [&](uint8_t c1, uint8_t c2, const uint8_t* at) {
    int cell = jis_cell(c1, c2);
    if (cell < 0 || !missing[size_t(cell)]) return true;
    if (full()) return false;
    const char* here = reinterpret_cast<const char*>(at);
    if (here >= line.data() + line.size()) line = line_around(lines, size_t(here - lines.data()));
    report(out, c1, c2, line);
    return true;
  });
  return size_t(stop - base);
}

// Scans a part of lines slice by slice into a share, until the share holds
// its fill, in the middle of a line if need be (a long line is reported
// once for each missing character); returns how much of the part was
// scanned.
size_t report_part(std::string_view part, const std::vector<uint8_t>& missing, TextShare& share) {
  ToShare out{share};
  auto full = [&] { return share.bytes() >= kShareBytes; };
  size_t from = 0;
  while (from < part.size() && !full()) {
    size_t to = part.find('\n', std::min(part.size(), from + kSlice));
    to = to == part.npos ? part.size() : to + 1;
    const size_t stopped = report_missing(part.substr(0, to), from, missing, out, full);
    if (stopped < to) return stopped;
    from = to;
  }
  return from;
}

}  // namespace

void missing_kanji(const MissingKanjiOptions& options, Console& con) {
  TextWindows in;
  if (!in.open(options.wnndict, kBlock)) fail_file(message::cannot_open_wnndict, options.wnndict, "cannot open", errno);
  bool utf8 = in.take_encoding(options.encoding);
  con.out("Scanning " + options.wnndict + "\n");
  con.flush();
  // Pairs never span a line end, so whole runs of lines are scanned at
  // once, in parts on the cores, each marking the cells of the JIS table it
  // meets; a character's number depends on its cell alone.
  const unsigned workers = worker_count();
  WorkCrew& crew = run_crew();
  // Each part marks cells of its own, which are taken into `seen` up to
  // the part where the text ends (a byte 0x1A), if it ends in the file.
  struct alignas(64) Marks {
    std::vector<uint8_t> cells;  // made by the part's first round
    std::string copy;  // the part translated, where it had to be
    bool ended = false;
  };
  std::vector<Marks> marks(workers);
  std::vector<uint8_t> seen(kCells, 0);
  std::string_view lines;
  while (in.next(lines)) {
    const std::vector<std::string_view> parts = split_at_lines(lines, workers);
    crew.run(unsigned(parts.size()), [&](unsigned t) {
      Marks& m = marks[t];
      m.cells.assign(kCells, 0);
      m.ended = false;
      auto mark = [&](uint8_t c1, uint8_t c2) {
        const int cell = jis_cell(c1, c2);
        if (cell >= 0) m.cells[size_t(cell)] = 1;
      };
      // A part of a UTF-8 file is read as it stands where it can be.
      PairsOfUtf8<decltype(mark)> pairs{mark};
      if (in.each_character(parts[t], pairs)) return;
      for_each_pair(in.as_text(parts[t], m.copy, m.ended), [&](uint8_t c1, uint8_t c2, const uint8_t*) { mark(c1, c2); });
    });
    for (size_t t = 0; t < parts.size(); ++t) {
      for (int cell = 0; cell < kCells; ++cell) seen[size_t(cell)] |= marks[t].cells[size_t(cell)];
      if (marks[t].ended) {
        in.stop();
        break;
      }
    }
  }
  in.close();
  // Which cells to report: numbered, and no cell of the same number held.
  std::vector<uint8_t> held(kSlots, 0);  // 1 where the character occurs in wnndict
  for (int cell = 0; cell < kCells; ++cell) {
    const int ik = jis_row_cell_index_of_cell(cell);
    if (ik < kSlots && seen[size_t(cell)]) held[size_t(ik)] = 1;
  }
  std::vector<uint8_t> missing(kCells, 0);
  for (int cell = 0; cell < kCells; ++cell) {
    const int ik = jis_row_cell_index_of_cell(cell);
    missing[size_t(cell)] = ik < kSlots && !held[size_t(ik)];
  }

  con.out("Scanning " + options.text + "\n");
  con.flush();
  if (!in.open(options.text, kBlock)) fail_file(message::cannot_open_nomik, options.text, "cannot open", errno);
  if (in.take_encoding(options.encoding)) utf8 = true;
  OutFile out;
  if (!out.open({options.output.name, options.output.utf8 || utf8}, Mode::Text)) fail_file(message::cannot_open_missing_kanji, options.output.name, "cannot open", errno);
  // Runs of lines are scanned in parts on the cores, each into a share of
  // its own, and the shares written in order. A part whose reports outgrow
  // its share (long lines, each reported once per missing character) is
  // finished here, straight into the file.
  struct alignas(64) Part {
    TextShare share;
    std::string_view text;
    size_t scanned = 0;
    std::string copy;  // the part translated, where it had to be
    bool ended = false;
  };
  std::vector<Part> part(workers);
  ToFile file{out};
  // A line that is not EUC-JP is noted once, on the console.
  FirstForeignLine foreign(!con.quiet() && !in.reads_utf8(), workers);
  while (in.next(lines)) {
    report_progress(in.bytes_taken(), in.size());
    const std::vector<std::string_view> parts = split_at_lines(lines, workers);
    crew.run(unsigned(parts.size()), [&](unsigned t) {
      Part& p = part[t];
      p.share.clear();
      p.ended = false;
      // A part of a UTF-8 file that holds no missing character, read as it
      // stands, is made text no further.
      bool any = false;
      auto look = [&](uint8_t c1, uint8_t c2) {
        const int cell = jis_cell(c1, c2);
        any = any || (cell >= 0 && missing[size_t(cell)]);
      };
      PairsOfUtf8<decltype(look)> pairs{look};
      if (in.each_character(parts[t], pairs) && !any) {
        p.text = {};
        p.scanned = 0;
        return;
      }
      p.text = in.as_text(parts[t], p.copy, p.ended);
      p.scanned = report_part(p.text, missing, p.share);
      foreign.scan(t, p.text);
    });
    for (size_t t = 0; t < parts.size(); ++t) {
      const Part& p = part[t];
      foreign.add(unsigned(t));
      out.write_plain(p.share.data(), p.share.bytes());
      // The rest goes straight into the file, through its buffer.
      if (p.scanned < p.text.size()) report_missing(p.text, p.scanned, missing, file, [] { return false; });
      if (p.ended) {
        in.stop();  // what follows the text's end is not scanned
        break;
      }
    }
  }
  out.close();
  if (foreign.line()) con.out(message::lines_not_euc(options.text, foreign.line()));
}
