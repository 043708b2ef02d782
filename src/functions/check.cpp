// check: the dictionary read against the line grammar, and its index against
// the dictionary, every finding one line in the form compilers use.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/dict/compare.h"
#include "src/dict/dictionary_line.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_file.h"
#include "src/functions/functions.h"
#include "src/sys/errors.h"

namespace {

struct Finding {
  const std::string* file;
  uint64_t line, column;  // from 1; line 0 for a finding of the whole file
  bool error;
  std::string text;
};

class Findings {
 public:
  // Findings of `text_file` count as the dictionary's, the others as the
  // index's.
  Findings(const CheckOptions& o, OutFile& json) : text_file(&o.text_name), options_(o), json_(json) {}
  // False once --max findings have been said.
  bool full() const { return options_.max != 0 && said_ >= options_.max; }
  void add(const Finding& f, Console& con) {
    if (full()) return;
    ++said_;
    if (f.file == text_file) {
      (f.error ? errors_ : warnings_) += 1;
    } else if (f.error) {
      ++index_errors_;
    }
    if (options_.json) {
      std::string j = "{\"file\":\"";
      j.append(escaped(*f.file)).append("\",\"line\":").append(std::to_string(f.line));
      j.append(",\"column\":").append(std::to_string(f.column)).append(",\"severity\":\"");
      j.append(f.error ? "error" : "warning").append("\",\"message\":\"").append(escaped(f.text)).append("\"}\n");
      json_.write_plain(j.data(), j.size());
      return;
    }
    std::string where = *f.file;
    if (f.line) where.append(":").append(std::to_string(f.line));
    if (f.line && f.column) where.append(":").append(std::to_string(f.column));
    con.err(where.append(": ").append(f.error ? "error: " : "warning: ").append(f.text).append("\n"));
  }
  uint64_t errors() const { return errors_; }  // of the dictionary
  uint64_t warnings() const { return warnings_; }
  uint64_t index_errors() const { return index_errors_; }

 private:
  const std::string* text_file;
  static std::string escaped(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += char(c);
      } else if (c < 0x20) {
        char buf[8];
        snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += char(c);  // EUC-JP bytes as they stand
      }
    }
    return out;
  }
  const CheckOptions& options_;
  OutFile& json_;
  uint64_t said_ = 0, errors_ = 0, warnings_ = 0, index_errors_ = 0;
};

bool is_high(uint8_t c) { return c >= 0xA1 && c <= 0xFE; }

// A character of a reading that is kana: hiragana, katakana, or one of the
// marks kana words hold (ー and its kin).
bool is_kana_char(uint8_t c1, uint8_t c2) {
  return is_kana_lead(c1) || (c1 == 0xA1 && (c2 == 0xA6 || (c2 >= 0xB3 && c2 <= 0xB6) || c2 == 0xBC));
}

// The findings of one line (without its newline), numbered n.
void check_line(std::string_view line, uint64_t n, const std::string& file, Findings& out, Console& con) {
  auto say = [&](size_t at, bool error, std::string text) { out.add({&file, n, at + 1, error, std::move(text)}, con); };
  const uint8_t* p = reinterpret_cast<const uint8_t*>(line.data());
  const size_t len = line.size() - (!line.empty() && line.back() == '\r');
  if (len == 0) return say(0, false, "empty line");
  // Bytes: EUC-JP and no control bytes.
  for (size_t i = 0; i < len && !out.full();) {
    const uint8_t c = p[i];
    if (c == 0) {
      say(i, true, "NUL byte");
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      if (c != '\t') say(i, false, "control byte 0x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15]);
      ++i;
    } else if (c < 0x80) {
      ++i;
    } else if (c == 0x8E) {
      if (i + 1 < len && p[i + 1] >= 0xA1 && p[i + 1] <= 0xDF) {
        i += 2;
      } else {
        say(i, true, "0x8E without its half-width kana");
        ++i;
      }
    } else if (c == 0x8F) {
      if (i + 2 < len && is_high(p[i + 1]) && is_high(p[i + 2])) {
        i += 3;
      } else {
        say(i, true, "0x8F without its two bytes");
        ++i;
      }
    } else if (is_high(c)) {
      if (i + 1 < len && is_high(p[i + 1])) {
        i += 2;
      } else {
        say(i, true, "a lead byte without its second byte");
        ++i;
      }
    } else {
      say(i, true, "a byte that is not EUC-JP");
      ++i;
    }
  }
  if (p[0] == ' ') say(0, false, "headword begins with a blank");
  const std::string_view text(line.data(), len);
  const size_t slash = text.find('/');
  if (slash == text.npos) say(len, true, "no gloss (no \"/\")");
  // Brackets before the glosses: one reading, closed once.
  const std::string_view head = text.substr(0, slash);
  const size_t open = head.find('[');
  const size_t close = head.find(']');
  if (open != head.npos && (close == head.npos || close < open)) {
    say(open, true, "\"[\" is not closed");
  } else if (close != head.npos && (open == head.npos || close < open)) {
    say(close, true, "\"]\" closes no \"[\"");
  } else if (open != head.npos) {
    if (head.find('[', open + 1) != head.npos) say(head.find('[', open + 1), true, "a second \"[\"");
    if (head.find(']', close + 1) != head.npos) say(head.find(']', close + 1), true, "\"]\" closed twice");
    const std::string_view reading = head.substr(open + 1, close - open - 1);
    for (size_t i = 0; i + 1 < reading.size() || i < reading.size(); i += 2) {
      if (i + 1 >= reading.size() || !is_kana_char(uint8_t(reading[i]), uint8_t(reading[i + 1]))) {
        say(open + 1 + i, false, "reading is not kana");
        break;
      }
    }
    if (reading.empty()) say(open, false, "empty reading");
  }
  if (slash != text.npos) {
    for (size_t at = text.find("//", slash); at != text.npos; at = text.find("//", at + 1)) {
      say(at, false, "empty gloss");
      break;
    }
    const size_t last = text.find_last_not_of(" \t");
    if (last != text.npos && text[last] != '/') say(last, false, "the glosses are not closed with \"/\"");
  }
  if (text.back() == ' ' || text.back() == '\t') {
    size_t b = len;
    while (b > 0 && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    say(b, false, "blanks at the end of the line");
  }
}

void check_text(const Dictionary& d, const std::string& file, Findings& out, Console& con) {
  const std::string_view text(d.chars() + 1, d.length);
  std::unordered_map<std::string_view, uint64_t> seen;  // each line's first number
  uint64_t n = 0;
  for (size_t at = 0; at < text.size() && !out.full();) {
    size_t nl = text.find('\n', at);
    const bool last = nl == text.npos;
    if (last) nl = text.size();
    const std::string_view line = text.substr(at, nl - at);
    ++n;
    check_line(line, n, file, out, con);
    if (!line.empty()) {
      const auto [it, fresh] = seen.emplace(line, n);
      if (!fresh) out.add({&file, n, 1, false, "repeats line " + std::to_string(it->second)}, con);
    }
    if (last && !line.empty()) out.add({&file, n, line.size() + 1, false, "no newline at the end of the file"}, con);
    at = nl + 1;
  }
}

// The index against the text: entry 0, every entry inside, in order, at the
// start of a word, and the set of words razerara-index makes (with or
// without --all-words). Returns "" when it fits, else what does not.
std::string check_index(const Dictionary& d, const std::string& file, Findings& out, Console& con) {
  // An entry's finding: FILE:ENTRY, the entry as the line.
  auto fault = [&](uint64_t entry, std::string text) {
    out.add({&file, entry, 0, true, "entry " + std::to_string(entry) + " " + text}, con);
    return "entry " + std::to_string(entry);
  };
  if (d.index_entries == 0) {
    if (d.length == 0) return "";
    out.add({&file, 0, 0, true, "is empty, but the dictionary holds " + std::to_string(d.length) + " bytes"}, con);
    return "empty";
  }
  if (d.index[0] != d.length) {
    out.add({&file, 0, 0, true, "entry 0 holds " + std::to_string(d.index[0]) + ", but the dictionary holds " +
                                   std::to_string(d.length) + " bytes: the index of another text"},
            con);
    return "entry 0";
  }
  // Inside the text, where a word may start, in the builder's order.
  for (uint32_t e = 1; e <= d.last_entry; ++e) {
    if (d.index[e] - 1 >= d.length) return fault(e, "points outside the dictionary");
    switch (entry_fault(d, e)) {
      case EntryFault::Separator: return fault(e, "points at a separator");
      case EntryFault::OutOfOrder: return fault(e, "is out of order");
      case EntryFault::None: break;
    }
  }
  // The builder's words, with and without the stop words.
  const EntryList all = collect_entries(d.image, d.length, true);
  const EntryList some = collect_entries(d.image, d.length, false);
  std::vector<uint8_t> word(size_t(d.length) + 2, 0);  // 1 a word of both, 2 a stop word
  for (const Entry& x : all) word[x.pos] = 2;
  for (const Entry& x : some) word[x.pos] = 1;
  uint64_t stop_words = 0;
  for (uint32_t e = 1; e <= d.last_entry; ++e) {
    const uint8_t w = word[d.index[e]];
    if (w == 0) return fault(e, "is no word razerara-index indexes");
    stop_words += w == 2;
  }
  const uint64_t held = d.last_entry;
  if ((stop_words == 0 && held == some.size()) || held == all.size()) return "";
  // An index cut short, or one of a few entries less: the first entry that
  // differs from the builder's index, of the kind it holds.
  const EntryList built = index_entries(d.image, d.length, stop_words > 0);
  for (uint32_t e = 1; e <= std::min<uint64_t>(held, built.size()); ++e) {
    if (d.index[e] != built[e - 1].pos) {
      return fault(e, "differs from the index razerara-index makes (which holds position " +
                          std::to_string(built[e - 1].pos) + " there)");
    }
  }
  if (held < built.size()) {
    return fault(held + 1, "is missing: the index ends at entry " + std::to_string(held) + " of " +
                                std::to_string(built.size()));
  }
  return fault(built.size() + 1, "is one more than razerara-index makes");
}

}  // namespace

int check(const Dictionary& d, const CheckOptions& options, Console& con) {
  OutFile json;
  if (options.json && !json.open(OutputName("-"), Mode::Binary)) fail("cannot write standard output");
  Findings findings(options, json);
  if (options.text) check_text(d, options.text_name, findings, con);
  std::string index = "not checked";
  if (options.index && !findings.full()) {
    const std::string misfit = check_index(d, options.index_name, findings, con);
    index = misfit.empty() ? "fits" : "does not fit (" + misfit + ")";
  }
  if (options.json) json.close();
  auto count = [](uint64_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
  con.err(options.text_name + ": " + (options.text ? count(findings.errors(), "error") + ", " +
                                                          count(findings.warnings(), "warning")
                                                    : std::string("not checked")) +
          "; " + options.index_name + ": " + index + "\n");
  return findings.errors() + findings.index_errors() > 0 ? 1 : 0;
}
