// Reading and writing Wnn's text dictionary format.
#include "tools/wnndict/wnn_text.h"

#include <charconv>
#include <cstdio>

#include "src/dict/wnndict_record.h"
#include "src/sys/errors.h"
#include "tools/wnndict/text_lines.h"

namespace wnn_text {

const char kDefaultHinsi[] = "\xCC\xBE\xBB\xEC";
const char kDefaultHinsiData[] = "/usr/share/wnn/ja_JP/hinsi.data";

namespace {
bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Whether an octal escape as both dtoa and to-wnn write it, a backslash,
// "0" and two octal digits, begins at w[i].
bool starts_full_octal(std::string_view w, size_t i) {
  return i + 3 < w.size() && w[i] == '\\' && w[i + 1] == '0' && is_octal(w[i + 2]) && is_octal(w[i + 3]);
}
}  // namespace

std::string unescape(std::string_view w) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] != '\\') {
      out += w[i];
      continue;
    }
    if (i + 1 == w.size()) break;  // a backslash at the end
    if (w[i + 1] == '0' && i + 2 < w.size() && is_octal(w[i + 2])) {
      int v = w[i + 2] - '0';
      i += 2;
      if (i + 1 < w.size() && is_octal(w[i + 1])) v = v * 8 + (w[++i] - '0');
      out += char(v);
      // The "\" that dtoa ends it with, unless another octal escape begins
      // there (as to-wnn writes escapes next to each other).
      if (i + 1 < w.size() && w[i + 1] == '\\' && !starts_full_octal(w, i + 1)) ++i;
    } else {
      out += w[++i];
    }
  }
  return out;
}

std::string escape(std::string_view w) {
  // A blank or control byte is written "\0oo\" as dtoa writes it, but for
  // the "\" where another such escape or a "0" follows at once: atod does
  // not read "\040\\040\" back as two blanks, and "\040\0..." would be read
  // as one escape. (An escape takes two digits at most: "\0400" is a blank
  // and a "0".)
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    const unsigned char c = w[i];
    if (c <= 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\0%o%o", (c >> 3) & 7, c & 7);
      out += buf;
      const bool bare = i + 1 < w.size() && ((unsigned char)w[i + 1] <= 0x20 || w[i + 1] == '0');
      if (!bare) out += '\\';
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

long parse_number(std::string_view s, long lo, long hi) {
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return -2;
  return v;
}

size_t read_entries(const std::string& file, std::string_view text, Records& records) {
  size_t n = 0, skipped = 0;
  bool in_hinsi_block = false;
  for (std::string_view line : text_lines(text)) {
    ++n;
    if (line.size() > kLongestLine) malformed(file, n, "line longer than 1023 bytes");
    const bool header = line.size() >= 2 && line[0] == '\\' && ((line[1] | 0x20) >= 'a' && (line[1] | 0x20) <= 'z');
    if (in_hinsi_block && !header) {
      if (fields(line).empty()) in_hinsi_block = false;  // a blank line ends the block
      continue;
    }
    in_hinsi_block = false;
    if (header) {
      in_hinsi_block = fields(line)[0] == "\\hinsi";
      continue;
    }
    const std::vector<std::string_view> f = fields(line);
    if (f.empty()) continue;
    if (f.size() < 4) malformed(file, n, "entry line needs a reading, a word, a part of speech and a frequency");
    if (f[3] != "-" && parse_number(f[3], -2147483647L, 2147483647L) == -2) {
      malformed(file, n, "frequency is not a number");
    }
    const std::string reading = unescape(f[0]), word = unescape(f[1]);
    if (!wnndict::storable_reading(reading) || !wnndict::storable_form(word)) {
      ++skipped;
    } else {
      records.add(reading, word);
    }
  }
  return skipped;
}

std::set<std::string> hinsi_names(const std::string& file, std::string_view text) {
  std::set<std::string> names;
  bool after_at = false;
  for (std::string_view line : text_lines(text)) {
    line = line.substr(0, line.find(';'));
    const std::vector<std::string_view> f = fields(line);
    if (!after_at) {
      after_at = f.size() == 1 && f[0] == "@";
      continue;
    }
    if (f.empty()) continue;
    const std::string_view name = f[0].substr(0, f[0].find('$'));
    if (!name.empty()) names.insert(std::string(name));  // a line "$..." names nothing
  }
  if (names.empty()) fail(file + ": no part-of-speech names after a line \"@\"");
  return names;
}

std::string write(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& hinsi, long freq) {
  std::string entries;
  long long total = 0;
  for (const auto& [reading, form] : pairs) {
    const size_t before = entries.size();
    const std::string written = escape(form);
    if (written.size() > kLongestForm) {
      fail("the form /" + form + "/ of " + reading + " is longer than the " + std::to_string(kLongestForm) +
           " bytes atod takes of a word");
    }
    entries += escape(reading) + "\t" + written + "\t" + hinsi + "\t" + std::to_string(freq) + "\n";
    if (entries.size() - before - 1 > kLongestLine) {  // the newline not counted, as the reader counts
      fail("the entry " + reading + " /" + form + "/ is longer than the " + std::to_string(kLongestLine) +
           " bytes atod reads of a line");
    }
    total += std::max(freq, 0L);
  }
  return "\\comment\trazerara-wnndict\n\\total\t" + std::to_string(total) + "\n" + entries;
}

}  // namespace wnn_text
