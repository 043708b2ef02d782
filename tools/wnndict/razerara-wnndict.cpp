// razerara-wnndict: the bridge between razerara and the input methods: Wnn's
// and SKK's text dictionaries into the wnndict file that razerara reads
// ("reading /form/form/" lines, sorted by reading), wnndict sorted and
// checked, and mydict.add back into Wnn's and SKK's formats.
//
// All text stays EUC-JP bytes; nothing is converted to Unicode.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/compare.h"
#include "src/sys/errors.h"
#include "src/sys/tool_main.h"

namespace {

const char kDefaultHinsi[] = "\xCC\xBE\xBB\xEC";  // 名詞, noun
const char kDefaultHinsiData[] = "/usr/share/wnn/ja_JP/hinsi.data";
constexpr long kLowestFreq = -1, kHighestFreq = 2063;  // what Wnn keeps; -1 is never offered
constexpr size_t kLongestWnnLine = 1023;               // what atod reads of a line
constexpr size_t kAtodDefaultRoom = 65000;             // entries before atod needs -s N

constexpr Tool kTool = {
    "razerara-wnndict",
    "usage: razerara-wnndict from-wnn IN OUT\n"
    "       razerara-wnndict from-skk IN OUT\n"
    "       razerara-wnndict to-wnn [--hinsi NAME] [--hinsi-data FILE] [--freq N] IN OUT\n"
    "       razerara-wnndict to-skk IN OUT\n"
    "       razerara-wnndict sort IN OUT\n"
    "       razerara-wnndict check IN\n"
    "from-wnn  a Wnn text dictionary (as dtoa writes it) to wnndict\n"
    "from-skk  an SKK dictionary (okuri-ari entries skipped) to wnndict\n"
    "to-wnn    mydict.add to a Wnn text dictionary for atod: one entry line a\n"
    "          (reading, form) pair, part of speech NAME (EUC-JP bytes, default\n"
    "          the noun; checked against FILE, default\n"
    "          /usr/share/wnn/ja_JP/hinsi.data), frequency N (-1 to 2063,\n"
    "          default 0)\n"
    "to-skk    mydict.add to an SKK dictionary (okuri-nasi entries)\n"
    "sort      wnndict sorted by reading as razerara reads it (katakana as\n"
    "          hiragana, 20 bytes), the forms of one reading merged\n"
    "check     says \"sorted\", or names the first line out of order\n"
    "All files are EUC-JP.\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n"};

// The lines of a text, without their line ends (LF or CRLF).
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == text.npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Fields split by any run of blanks and tabs.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> f;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) f.push_back(line.substr(i, j - i));
    i = j;
  }
  return f;
}

[[noreturn]] void Malformed(const std::string& file, size_t line, const std::string& why) {
  fail(file + ":" + std::to_string(line) + ": " + why);
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// A word of Wnn's text format as atod reads it: "\0" and one or two octal
// digits is that byte, "\" and any other byte is that byte, and a "\" that
// ends the word is dropped (dtoa ends an octal escape with one: "\040\").
std::string UnescapeWnn(std::string_view w) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] != '\\') {
      out += w[i];
      continue;
    }
    if (i + 1 == w.size()) break;  // a backslash at the end
    if (w[i + 1] == '0' && i + 2 < w.size() && IsOctal(w[i + 2])) {
      int v = w[i + 2] - '0';
      i += 2;
      if (i + 1 < w.size() && IsOctal(w[i + 1])) v = v * 8 + (w[++i] - '0');
      out += char(v);
    } else {
      out += w[++i];
    }
  }
  return out;
}

// The same written the way dtoa writes it: a blank or control byte as
// "\0oo\", a backslash or DEL after a backslash.
std::string EscapeWnn(std::string_view w) {
  std::string out;
  for (unsigned char c : w) {
    if (c <= 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\0%o%o\\", (c >> 3) & 7, c & 7);
      out += buf;
    } else if (c == 0x7F) {
      out += "\\\x7F";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += char(c);
    }
  }
  return out;
}

// Records by reading, forms in the order first seen, each pair once.
class Records {
 public:
  void add(const std::string& reading, const std::string& form) {
    auto [it, fresh] = index_.try_emplace(reading, records_.size());
    if (fresh) records_.push_back({reading, {}});
    auto& forms = records_[it->second].second;
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  }

  // "reading /form/form/" lines, ordered as razerara's merge compares
  // readings: at most 20 bytes, katakana as hiragana, the shorter first;
  // records that compare equal keep the order first seen.
  std::string wnndict() {
    std::stable_sort(records_.begin(), records_.end(),
                     [](const auto& a, const auto& b) { return compare_readings(a.first, b.first) < 0; });
    std::string out;
    for (const auto& [reading, forms] : records_) {
      out += reading + " /";
      for (const auto& f : forms) out += f + "/";
      out += "\n";
    }
    return out;
  }

  // The records in ascending byte order of their readings.
  std::vector<std::pair<std::string, std::vector<std::string>>> by_bytes() const {
    auto sorted = records_;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return sorted;
  }

 private:
  std::map<std::string, size_t> index_;
  std::vector<std::pair<std::string, std::vector<std::string>>> records_;
};

// A form or reading that wnndict can hold: not empty, no slash (the
// separator), no control byte.
bool Storable(std::string_view s) {
  return !s.empty() && std::none_of(s.begin(), s.end(), [](char c) { return c == '/' || (unsigned char)c < 0x20; });
}

// One warning for all the entries a conversion had to leave out.
void WarnSkipped(const std::string& file, size_t skipped, const char* why) {
  if (skipped == 0) return;
  fprintf(stderr, "%s: %s: %zu %s skipped: %s\n", kTool.name, file.c_str(), skipped,
          skipped == 1 ? "entry" : "entries", why);
}

// A whole number in [lo, hi], or -2 for anything else.
long ParseNumber(std::string_view s, long lo, long hi) {
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return -2;
  return v;
}

// A wnndict or mydict.add line: the reading up to the first blank or slash,
// then the forms between slashes. False for a line with no reading or form.
bool ParseWnndictLine(std::string_view line, std::string& reading, std::vector<std::string_view>& forms) {
  const size_t end = line.find_first_of(" /");
  if (end == 0 || end == line.npos) return false;
  reading.assign(line.substr(0, end));
  forms.clear();
  std::string_view rest = line.substr(end);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    if (slash == rest.npos) break;
    rest.remove_prefix(slash + 1);
    std::string_view form = rest.substr(0, rest.find('/'));
    if (!form.empty() && rest.find('/') != rest.npos) forms.push_back(form);
  }
  return !forms.empty();
}

// Calls f(line number, reading, forms) for each line of a wnndict or a
// mydict.add but the empty ones; a malformed line is an error naming it.
template <class F>
void ForEachWnndictLine(const std::string& in, F&& f) {
  const std::string text = read_file_whole(in);
  std::string reading;
  std::vector<std::string_view> forms;
  size_t n = 0;
  for (std::string_view line : Lines(text)) {
    ++n;
    if (line.empty()) continue;
    if (!ParseWnndictLine(line, reading, forms)) Malformed(in, n, "line is not \"reading /form/\"");
    f(n, reading, forms);
  }
}

// The (reading, form) pairs of a mydict.add, each once, in the order first
// seen.
std::vector<std::pair<std::string, std::string>> AdditionPairs(const std::string& in) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::set<std::pair<std::string, std::string>> seen;
  ForEachWnndictLine(in, [&](size_t, const std::string& reading, const std::vector<std::string_view>& forms) {
    for (std::string_view f : forms) {
      std::pair<std::string, std::string> p{reading, std::string(f)};
      if (seen.insert(p).second) pairs.push_back(std::move(p));
    }
  });
  return pairs;
}

// Wnn's text dictionary: the header (\comment, \total, \dic_no, and \hinsi
// with its block of part-of-speech lines up to a blank line or the next
// backslash line), then "reading form hinsi frequency [comment]" lines.
int FromWnn(const std::string& in, const std::string& out) {
  const std::string text = read_file_whole(in);
  Records records;
  size_t n = 0, skipped = 0;
  bool in_hinsi_block = false;
  for (std::string_view line : Lines(text)) {
    ++n;
    if (line.size() > kLongestWnnLine) Malformed(in, n, "line longer than 1023 bytes");
    const bool header = line.size() >= 2 && line[0] == '\\' && ((line[1] | 0x20) >= 'a' && (line[1] | 0x20) <= 'z');
    if (in_hinsi_block && !header) {
      if (Fields(line).empty()) in_hinsi_block = false;  // a blank line ends the block
      continue;
    }
    in_hinsi_block = false;
    if (header) {
      const std::string_view keyword = Fields(line)[0];
      in_hinsi_block = keyword == "\\hinsi";
      continue;
    }
    const std::vector<std::string_view> f = Fields(line);
    if (f.empty()) continue;
    if (f.size() < 4) Malformed(in, n, "entry line needs a reading, a word, a part of speech and a frequency");
    if (f[3] != "-" && ParseNumber(f[3], -2147483647L, 2147483647L) == -2) {
      Malformed(in, n, "frequency is not a number");
    }
    const std::string reading = UnescapeWnn(f[0]), word = UnescapeWnn(f[1]);
    if (!Storable(reading) || reading.find(' ') != std::string::npos || !Storable(word)) {
      ++skipped;
    } else {
      records.add(reading, word);
    }
  }
  WarnSkipped(in, skipped, "a reading or form that wnndict cannot hold (a slash, blank or control byte)");
  write_file_whole(out, records.wnndict());
  return 0;
}

// An SKK candidate as SKK writes one that holds "/" or ";":
// (concat "...\057...") with octal escapes; any other candidate as it is.
std::string UnquoteSkk(std::string_view c) {
  constexpr std::string_view head = "(concat \"", tail = "\")";
  if (c.size() < head.size() + tail.size() || c.substr(0, head.size()) != head ||
      c.substr(c.size() - tail.size()) != tail) {
    return std::string(c);
  }
  std::string_view body = c.substr(head.size(), c.size() - head.size() - tail.size());
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    if (IsOctal(body[i + 1])) {
      int v = 0, k = 0;
      while (k < 3 && i + 1 < body.size() && IsOctal(body[i + 1])) v = v * 8 + (body[++i] - '0'), ++k;
      out += char(v);
    } else {
      out += body[++i];
    }
  }
  return out;
}

std::string QuoteSkk(std::string_view form) {
  if (form.find_first_of("/;") == form.npos) return std::string(form);
  std::string out = "(concat \"";
  for (unsigned char c : form) {
    if (c == '/' || c == ';' || c == '"' || c == '\\') {
      char buf[8];
      snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\")";
}

int FromSkk(const std::string& in, const std::string& out) {
  const std::string text = read_file_whole(in);
  Records records;
  size_t n = 0, skipped = 0;
  for (std::string_view line : Lines(text)) {
    ++n;
    if (line.empty() || line[0] == ';') continue;
    size_t blank = line.find(' ');
    if (blank == line.npos || blank == 0 || blank + 1 >= line.size() || line[blank + 1] != '/') {
      Malformed(in, n, "entry line needs a reading, a blank and /candidates/");
    }
    std::string reading(line.substr(0, blank));
    char last = reading.back();
    if ((last | 0x20) >= 'a' && (last | 0x20) <= 'z') continue;  // okuri-ari: a verb or adjective stem
    std::string_view cands = line.substr(blank + 2);
    while (!cands.empty()) {
      size_t slash = cands.find('/');
      std::string_view c = cands.substr(0, slash);
      cands = slash == cands.npos ? std::string_view() : cands.substr(slash + 1);
      c = c.substr(0, c.find(';'));  // "form;annotation"
      if (c.empty()) continue;
      const std::string form = UnquoteSkk(c);
      if (!Storable(form)) {
        ++skipped;
        continue;
      }
      records.add(reading, form);
    }
  }
  WarnSkipped(in, skipped, "a candidate that wnndict cannot hold (a slash or control byte)");
  write_file_whole(out, records.wnndict());
  return 0;
}

// The part-of-speech names of a hinsi.data table: the first word of each
// line after the line "@", comments (";") left out.
std::set<std::string> HinsiNames(const std::string& file) {
  const std::string text = read_file_whole(file);
  std::set<std::string> names;
  bool after_at = false;
  for (std::string_view line : Lines(text)) {
    line = line.substr(0, line.find(';'));
    if (!after_at) {
      after_at = Fields(line).size() == 1 && Fields(line)[0] == "@";
      continue;
    }
    const std::vector<std::string_view> f = Fields(line);
    if (f.empty()) continue;
    names.insert(std::string(f[0].substr(0, f[0].find('$'))));
  }
  if (names.empty()) fail(file + ": no part-of-speech names after a line \"@\"");
  return names;
}

bool Exists(const std::string& name) {
  struct stat sb;
  return stat(name.c_str(), &sb) == 0;
}

int ToWnn(const std::string& hinsi, std::string hinsi_data, long freq, const std::string& in,
          const std::string& out) {
  if (hinsi_data.empty() && Exists(kDefaultHinsiData)) hinsi_data = kDefaultHinsiData;
  if (hinsi_data.empty()) {
    fprintf(stderr, "%s: note: no part-of-speech table (--hinsi-data FILE), so %s was not checked\n", kTool.name,
            hinsi.c_str());
  } else if (!HinsiNames(hinsi_data).count(hinsi)) {
    usage_error("--hinsi " + hinsi + " is no part of speech of " + hinsi_data);
  }
  const std::vector<std::pair<std::string, std::string>> pairs = AdditionPairs(in);
  std::string entries;
  long long total = 0;
  for (const auto& [reading, form] : pairs) {
    entries += EscapeWnn(reading) + "\t" + EscapeWnn(form) + "\t" + hinsi + "\t" + std::to_string(freq) + "\n";
    total += std::max(freq, 0L);
  }
  if (pairs.size() > kAtodDefaultRoom) {
    fprintf(stderr,
            "%s: note: %zu entries: atod takes about 70000 unless given room with -s %zu, and Wnn's "
            "registration tools take at most 70000 entries at once\n",
            kTool.name, pairs.size(), pairs.size());
  }
  write_file_whole(out, "\\comment\trazerara-wnndict\n\\total\t" + std::to_string(total) + "\n" + entries);
  return 0;
}

int ToSkk(const std::string& in, const std::string& out) {
  Records records;
  for (const auto& [reading, form] : AdditionPairs(in)) records.add(reading, form);
  std::string text =
      ";; -*- coding: euc-jp -*-\n"
      ";; okuri-ari entries.\n"
      ";; okuri-nasi entries.\n";
  for (const auto& [reading, forms] : records.by_bytes()) {
    text += reading + " /";
    for (const std::string& f : forms) text += QuoteSkk(f) + "/";
    text += "\n";
  }
  write_file_whole(out, text);
  return 0;
}

// wnndict sorted by reading as razerara's merge compares readings; the
// records of one reading merged, forms in the order first seen.
int SortWnndict(const std::string& in, const std::string& out) {
  Records records;
  for (const auto& [reading, form] : AdditionPairs(in)) records.add(reading, form);
  write_file_whole(out, records.wnndict());
  return 0;
}

// "sorted", or the first line out of order or malformed.
int CheckWnndict(const std::string& in) {
  std::string last;
  ForEachWnndictLine(in, [&](size_t n, const std::string& reading, const std::vector<std::string_view>&) {
    if (!last.empty() && compare_readings(reading, last) < 0) Malformed(in, n, "not sorted by reading");
    last = reading;
  });
  printf("sorted\n");
  return 0;
}

int Convert(const std::vector<std::string>& all) {
  std::vector<std::string> args = all;
  if (args.empty()) usage_error("no command given");
  const std::string cmd = args[0];
  args.erase(args.begin());
  auto files = [&](size_t n) {
    if (args.size() != n) usage_error(cmd + (n == 1 ? " takes IN" : " takes IN and OUT"));
  };
  static const std::set<std::string> kCommands = {"from-wnn", "from-skk", "to-wnn", "to-skk", "sort", "check"};
  if (!kCommands.count(cmd)) usage_error("unknown command " + cmd);
  if (cmd == "to-wnn") {
    std::string hinsi = kDefaultHinsi, hinsi_data;
    long freq = 0;
    while (!args.empty() && args[0].size() > 2 && args[0].compare(0, 2, "--") == 0) {
      if (args.size() < 2) usage_error(args[0] + " needs a value");
      if (args[0] == "--hinsi") {
        hinsi = args[1];
        if (hinsi.empty() || hinsi.find_first_of(" \t\n\\") != std::string::npos) usage_error("--hinsi takes one word");
      } else if (args[0] == "--hinsi-data") {
        hinsi_data = args[1];
      } else if (args[0] == "--freq") {
        freq = ParseNumber(args[1], kLowestFreq, kHighestFreq);
        if (freq == -2) usage_error("--freq takes a whole number from -1 to 2063, not " + args[1]);
      } else {
        usage_error("unknown option " + args[0]);
      }
      args.erase(args.begin(), args.begin() + 2);
    }
    files(2);
    return ToWnn(hinsi, hinsi_data, freq, args[0], args[1]);
  }
  if (cmd == "check") {
    files(1);
    return CheckWnndict(args[0]);
  }
  files(2);
  if (cmd == "from-wnn") return FromWnn(args[0], args[1]);
  if (cmd == "from-skk") return FromSkk(args[0], args[1]);
  if (cmd == "to-skk") return ToSkk(args[0], args[1]);
  return SortWnndict(args[0], args[1]);
}

}  // namespace

int main(int argc, char** argv) { return tool_main(kTool, argc, argv, Convert); }
