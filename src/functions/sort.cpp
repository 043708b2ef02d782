// Key s: the headword lines in index order, split into nomik1.srt, ...
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "src/dict/index_file.h"
#include "src/dict/index_walk.h"
#include "src/functions/functions.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/replaced_files.h"

namespace {

constexpr char kPrompt[] = "Specify the maximum number of lines per file: ";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A whole number from 1 to 2147483647, blanks around it allowed; 0 for
// anything else.
long parse_line_count(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  if (s.empty()) return 0;
  long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > 2147483647L) return 0;
  }
  return value;
}

void start_file(OutFile& out, const SortOptions& options, unsigned long long number, Console& con) {
  if (options.prefix == "-") {
    if (number == 1 && !out.open({"-", options.utf8}, Mode::Binary)) fail(message::cannot_write_stdout);
    return;
  }
  const std::string name = options.prefix + std::to_string(number) + ".srt";
  if (!out.open({name, options.utf8}, Mode::Binary)) fail_file(message::cannot_open(name), name, "cannot open", errno);
  con.out("Writing file: " + name + " \n");
  con.flush();
}

}  // namespace

long ask_lines_per_file(Console& con) {
  con.out("\n Sorted nomik generation.\n");
  con.out("\nOne or more files will be written called nomikn.srt where n = {1,2,...}\n");
  std::string answer;
  for (;;) {
    con.out(kPrompt);
    for (;;) {
      if (!con.getline(answer)) {
        con.out("\n");
        fail(message::no_line_count);
      }
      if (answer.find_first_not_of(" \t\r") != answer.npos) break;  // blank lines are skipped
    }
    if (long n = parse_line_count(answer)) {
      con.out("\n");
      return n;
    }
    con.out("Please give a whole number from 1 to 2147483647.\n");
  }
}

void sorted_files(const Dictionary& d, const SortOptions& given, Console& con) {
  // A UTF-8 dictionary read as it is is written as it is, its lines ending
  // in LF alone, as the conversion to UTF-8 writes them.
  const bool as_it_is = d.unconverted_utf8;
  SortOptions options = given;
  if (as_it_is) options.utf8 = false;
  const unsigned long long res = (unsigned long long)options.lines_per_file;
  unsigned long long ksp = 0;
  OutFile out;
  start_file(out, options, 1, con);
  // The workers copy the headword lines, each with its line feed, into
  // their shares; the files are then cut at line counts.
  auto scan = [&](uint32_t pos, LineShare& share, uint32_t) -> int {
    if (!d.at_line_start(pos)) return kEntryPassedOver;
    std::string_view line = d.line_from(pos);
    if (as_it_is && line.ends_with('\r')) line.remove_suffix(1);
    char* o = share.reserve(line.size() + 1);
    memcpy(o, line.data(), line.size());
    o[line.size()] = '\n';
    share.commit(o + line.size() + 1);
    share.ends.push_back(share.bytes());
    return kEntryRead;
  };
  // Line k (counting from 1) goes to file k / res + 1, so the first file
  // holds res - 1 lines: a new file begins at each line whose number is a
  // multiple of res.
  unsigned long long next_cut = options.prefix == "-" ? ~0ull : res;
  // The shares' bytes go out a round at a time in one system call, without
  // a copy: the round's shares stay as they are until its last is taken.
  auto take = [&](const LineShare& share, bool last_of_round) {
    size_t from = 0;  // the bytes not yet written
    const unsigned long long last = ksp + share.ends.size();
    for (; next_cut <= last; next_cut += res) {
      const size_t i = size_t(next_cut - ksp - 1);  // the share's line that begins the file
      const size_t line_start = i == 0 ? 0 : share.ends[i - 1];
      out.write_later(share.data() + from, line_start - from);
      from = line_start;
      out.close();
      start_file(out, options, next_cut / res + 1, con);
    }
    ksp = last;
    out.write_later(share.data() + from, share.bytes() - from);
    if (last_of_round) out.write_now();
  };
  count_of_a_kind_to_come(d);
  walk_in_rounds<LineShare>(d, 1, scan, take);
  // Every headword line, once: else the index does not fit the text.
  check_count_of_a_kind(d, ksp, count_indexed_starts(d).headwords, "headwords");
  out.close();
  // The set on disk is this run's alone: an earlier run's files numbered
  // beyond the last go when this one's replace theirs, found while the
  // commit holds its lock (another run may have written more meanwhile).
  if (options.prefix != "-") {
    const std::string prefix = options.prefix;
    at_commit([prefix, from = ksp / res + 2] {
      for (unsigned long long n = from;; ++n) {
        const std::string name = prefix + std::to_string(n) + ".srt";
        struct stat sb;
        if (lstat(name.c_str(), &sb) != 0) break;
        unlink(name.c_str());
      }
    });
  }
}
