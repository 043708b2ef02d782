// razerara-wnndict: converts between the text dictionaries of Wnn and SKK
// and the wnndict file that razerara reads ("reading /form/form/" lines,
// sorted by reading), and turns mydict.add back into Wnn's format.
//
//   razerara-wnndict from-wnn IN OUT
//   razerara-wnndict from-skk IN OUT
//   razerara-wnndict to-wnn [--hinsi NAME] [--freq N] IN OUT
//
// All text stays EUC-JP bytes; nothing is converted to Unicode.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/compare.h"
#include "src/sys/errors.h"
#include "src/sys/tool_main.h"

namespace {

const char kDefaultHinsi[] = "\xCC\xBE\xBB\xEC";  // 名詞, noun

constexpr Tool kTool = {
    "razerara-wnndict",
    "usage: razerara-wnndict from-wnn IN OUT\n"
    "       razerara-wnndict from-skk IN OUT\n"
    "       razerara-wnndict to-wnn [--hinsi NAME] [--freq N] IN OUT\n"
    "       razerara-wnndict sort IN OUT\n"
    "       razerara-wnndict check IN\n"
    "from-wnn  Wnn text dictionary (EUC-JP) to wnndict for razerara\n"
    "from-skk  SKK dictionary (EUC-JP; okuri-ari entries skipped) to wnndict\n"
    "to-wnn    mydict.add to a Wnn text dictionary, one entry line per form,\n"
    "          with the part of speech NAME (EUC-JP bytes, default the noun\n"
    "          name) and the frequency N (default 0)\n"
    "sort      wnndict sorted by reading as razerara reads it (katakana as\n"
    "          hiragana, 20 bytes), the forms of one reading merged\n"
    "check     says \"sorted\", or names the first line out of order\n"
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

// A word of Wnn's text format: "\0oo" is that control byte, a backslash
// before any other byte is that byte.
std::string Unescape(std::string_view w, const std::string& file, size_t line) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] != '\\') {
      out += w[i];
      continue;
    }
    if (i + 1 >= w.size()) Malformed(file, line, "backslash at the end of a word");
    if (w[i + 1] == '0' && i + 3 < w.size() && w[i + 2] >= '0' && w[i + 2] <= '7' && w[i + 3] >= '0' &&
        w[i + 3] <= '7') {
      out += char((w[i + 2] - '0') * 8 + (w[i + 3] - '0'));
      i += 3;
    } else {
      out += w[i + 1];
      ++i;
    }
  }
  return out;
}

std::string Escape(std::string_view w) {
  std::string out;
  for (unsigned char c : w) {
    if (c < 0x20 || c == ' ') {
      char buf[6];
      snprintf(buf, sizeof buf, "\\0%o%o", c / 8, c % 8);
      out += buf;
    } else if (c == '\\' || c == 0x7F) {
      out += '\\';
      out += char(c);
    } else {
      out += char(c);
    }
  }
  return out;
}

// Records by reading, forms in the order first seen, without repeats.
class Records {
 public:
  void add(const std::string& reading, const std::string& form) {
    auto [it, fresh] = index_.try_emplace(reading, records_.size());
    if (fresh) records_.push_back({reading, {}});
    auto& forms = records_[it->second].second;
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  }

  // "reading /form/form/" lines, ordered as razerara's merge compares
  // readings: at most 20 bytes, 0xA5 as 0xA4, the shorter first; stable.
  std::string Wnndict() {
    std::stable_sort(records_.begin(), records_.end(),
                     [](const auto& a, const auto& b) { return ReadingOrder(a.first, b.first) < 0; });
    std::string out;
    for (const auto& [reading, forms] : records_) {
      out += reading + " /";
      for (const auto& f : forms) out += f + "/";
      out += "\n";
    }
    return out;
  }

 private:
  static int ReadingOrder(const std::string& a, const std::string& b) { return compare_readings(a, b); }

  std::map<std::string, size_t> index_;
  std::vector<std::pair<std::string, std::vector<std::string>>> records_;
};

// A form that wnndict can hold: no slash (the separator), no control byte.
bool Storable(std::string_view s) {
  return !s.empty() && std::none_of(s.begin(), s.end(), [](char c) { return c == '/' || (unsigned char)c < 0x20; });
}

void Skip(const std::string& file, size_t line, const std::string& why) {
  fprintf(stderr, "%s: %s:%zu: %s, entry skipped\n", kTool.name, file.c_str(), line, why.c_str());
}

bool IsNumber(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads the file IN, hands each entry line (neither empty nor beginning
// with the comment byte) with its number to entry(line, n, records), and
// writes the records to OUT as wnndict.
template <class F>
int ConvertEntryLines(const std::string& in, const std::string& out, char comment, F&& entry) {
  const std::string text = read_file_whole(in);
  Records records;
  size_t n = 0;
  for (std::string_view line : Lines(text)) {
    ++n;
    if (line.empty() || line[0] == comment) continue;
    entry(line, n, records);
  }
  write_file_whole(out, records.Wnndict());
  return 0;
}

int FromWnn(const std::string& in, const std::string& out) {
  // Header lines \comment, \total, \hinsi ... begin with a backslash.
  return ConvertEntryLines(in, out, '\\', [&](std::string_view line, size_t n, Records& records) {
    std::vector<std::string_view> f = Fields(line);
    if (f.empty()) return;
    if (f.size() < 4) Malformed(in, n, "entry line needs a reading, a word, a part of speech and a frequency");
    if (!IsNumber(f[3])) Malformed(in, n, "frequency is not a number");
    std::string reading = Unescape(f[0], in, n), word = Unescape(f[1], in, n);
    if (!Storable(reading) || reading.find(' ') != std::string::npos) {
      Skip(in, n, "reading holds a blank, a slash or a control byte");
    } else if (!Storable(word)) {
      Skip(in, n, "word holds a slash or a control byte");
    } else {
      records.add(reading, word);
    }
  });
}

int FromSkk(const std::string& in, const std::string& out) {
  return ConvertEntryLines(in, out, ';', [&](std::string_view line, size_t n, Records& records) {
    size_t blank = line.find(' ');
    if (blank == line.npos || blank == 0 || blank + 1 >= line.size() || line[blank + 1] != '/') {
      Malformed(in, n, "entry line needs a reading, a blank and /candidates/");
    }
    std::string reading(line.substr(0, blank));
    char last = reading.back();
    if ((last | 0x20) >= 'a' && (last | 0x20) <= 'z') return;  // okuri-ari: a verb or adjective stem
    std::string_view cands = line.substr(blank + 2);
    while (!cands.empty()) {
      size_t slash = cands.find('/');
      std::string_view c = cands.substr(0, slash);
      cands = slash == cands.npos ? std::string_view() : cands.substr(slash + 1);
      c = c.substr(0, c.find(';'));  // "form;annotation"
      if (c.empty()) continue;
      if (!Storable(c)) {
        Skip(in, n, "candidate holds a control byte");
        continue;
      }
      records.add(reading, std::string(c));
    }
  });
}

// A wnndict line: the reading up to the first blank or slash, then the
// forms between slashes. False for a line that has no reading or no form.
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

// wnndict sorted by reading as razerara's merge compares readings; the
// records of one reading merged, forms in the order first seen.
int SortWnndict(const std::string& in, const std::string& out) {
  return ConvertEntryLines(in, out, '\0', [&](std::string_view line, size_t n, Records& records) {
    std::string reading;
    std::vector<std::string_view> forms;
    if (!ParseWnndictLine(line, reading, forms)) Malformed(in, n, "line is not \"reading /form/\"");
    for (std::string_view f : forms) records.add(reading, std::string(f));
  });
}

// "sorted", or the first line out of order or malformed.
int CheckWnndict(const std::string& in) {
  const std::string text = read_file_whole(in);
  std::string reading, last;
  std::vector<std::string_view> forms;
  size_t n = 0;
  for (std::string_view line : Lines(text)) {
    ++n;
    if (line.empty()) continue;
    if (!ParseWnndictLine(line, reading, forms)) fail(in + ":" + std::to_string(n) + ": line is not \"reading /form/\"");
    if (n > 1 && !last.empty() && compare_readings(reading, last) < 0) {
      fail(in + ":" + std::to_string(n) + ": not sorted by reading");
    }
    last = reading;
  }
  printf("sorted\n");
  return 0;
}

int ToWnn(const std::string& hinsi, long freq, const std::string& in, const std::string& out) {
  const std::string text = read_file_whole(in);
  std::string entries;
  size_t n = 0, total = 0;
  for (std::string_view line : Lines(text)) {
    ++n;
    if (line.empty()) continue;
    size_t sep = line.find(" /");
    if (sep == line.npos || sep == 0 || line.back() != '/') Malformed(in, n, "line is not \"reading /form/\"");
    std::string reading = Escape(line.substr(0, sep));
    std::string_view forms = line.substr(sep + 2, line.size() - sep - 3);
    bool any = false;
    while (true) {
      size_t slash = forms.find('/');
      std::string_view form = forms.substr(0, slash);
      if (!form.empty()) {
        entries += reading + "\t" + Escape(form) + "\t" + hinsi + "\t" + std::to_string(freq) + "\n";
        ++total;
        any = true;
      }
      if (slash == forms.npos) break;
      forms.remove_prefix(slash + 1);
    }
    if (!any) Malformed(in, n, "line holds no form");
  }
  write_file_whole(out, "\\comment converted by razerara-wnndict from " + in + "\n\\total " + std::to_string(total) + "\n" +
                    entries);
  return 0;
}

// A whole number from -2147483648 to 2147483647, or a usage error.
long parse_freq(const std::string& s) {
  long v = 0;
  const char* e = s.data() + s.size();
  auto [end, ec] = std::from_chars(s.data(), e, v);
  if (ec != std::errc() || end != e || v < -2147483648L || v > 2147483647L) {
    usage_error("--freq takes a whole number, not " + s);
  }
  return v;
}

int convert(const std::vector<std::string>& all) {
  std::vector<std::string> args = all;
  if (args.empty()) usage_error("no command given");
  const std::string cmd = args[0];
  args.erase(args.begin());
  if (cmd == "to-wnn") {
    std::string hinsi = kDefaultHinsi;
    long freq = 0;
    while (!args.empty() && args[0].size() > 2 && args[0].compare(0, 2, "--") == 0) {
      if (args.size() < 2) usage_error(args[0] + " needs a value");
      if (args[0] == "--hinsi") {
        hinsi = args[1];
        if (hinsi.empty() || hinsi.find_first_of(" \t\n\\") != std::string::npos) usage_error("--hinsi takes one word");
      } else if (args[0] == "--freq") {
        freq = parse_freq(args[1]);
      } else {
        usage_error("unknown option " + args[0]);
      }
      args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 2) usage_error("to-wnn takes IN and OUT");
    return ToWnn(hinsi, freq, args[0], args[1]);
  }
  if (cmd == "check") {
    if (args.size() != 1) usage_error("check takes IN");
    return CheckWnndict(args[0]);
  }
  if (cmd == "sort") {
    if (args.size() != 2) usage_error("sort takes IN and OUT");
    return SortWnndict(args[0], args[1]);
  }
  if (cmd != "from-wnn" && cmd != "from-skk") usage_error("unknown command " + cmd);
  if (args.size() != 2) usage_error(cmd + " takes IN and OUT");
  return cmd == "from-wnn" ? FromWnn(args[0], args[1]) : FromSkk(args[0], args[1]);
}

}  // namespace

int main(int argc, char** argv) { return tool_main(kTool, argc, argv, convert); }
