// Reading and writing SKK dictionaries.
#include "tools/wnndict/skk.h"

#include <algorithm>
#include <vector>

#include "src/sys/utf8_writer.h"

#include <cstdio>

#include "src/dict/wnndict_record.h"
#include "tools/wnndict/text_lines.h"

namespace skk {

namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The string literal that starts at text[i] (a '"'), its escapes read, up
// to its closing '"'; i is left after it. False when it is not closed.
bool read_string(std::string_view text, size_t& i, std::string& out) {
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    if (is_octal(text[i + 1])) {
      int v = 0, k = 0;
      while (k < 3 && i + 1 < text.size() && is_octal(text[i + 1])) v = v * 8 + (text[++i] - '0'), ++k;
      out += char(v);
    } else {
      // Emacs Lisp's escapes of control characters and the blank mean them
      // (a form that then holds one is skipped, as wnndict cannot hold it);
      // any other escaped character stands for itself.
      const char e = text[++i];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'e': out += '\x1b'; break;
        case 'a': out += '\a'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'b': out += '\b'; break;
        case 'd': out += '\x7f'; break;
        case 's': out += ' '; break;
        default: out += e;
      }
    }
  }
  return false;
}

}  // namespace

std::string unquote(std::string_view c) {
  constexpr std::string_view head = "(concat";
  if (c.size() < head.size() + 1 || c.substr(0, head.size()) != head || c.back() != ')') return std::string(c);
  std::string out;
  size_t i = head.size();
  bool any = false;
  for (;;) {
    while (i < c.size() && (c[i] == ' ' || c[i] == '\t')) ++i;
    if (i == c.size() - 1 && c[i] == ')') break;
    if (i >= c.size() || c[i] != '"' || !read_string(c, i, out)) return std::string(c);
    any = true;
  }
  return any ? out : std::string(c);
}

std::string quote(std::string_view form) {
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

ReadCounts read_entries(const std::string& file, std::string_view text, Records& records) {
  ReadCounts counts;
  size_t n = 0;
  for (std::string_view line : text_lines(text)) {
    ++n;
    if (line.empty() || line[0] == ';') continue;
    size_t blank = line.find(' ');
    if (blank == line.npos || blank == 0 || blank + 1 >= line.size() || line[blank + 1] != '/') {
      malformed(file, n, "entry line needs a reading, a blank and /candidates/");
    }
    const std::string reading(line.substr(0, blank));
    const char last = reading.back();
    if ((last | 0x20) >= 'a' && (last | 0x20) <= 'z') continue;  // okuri-ari: a verb or adjective stem
    // What SKK fills in or joins to other words when it converts, which Wnn
    // would offer as it stands: "#1ページ", ">".
    if (reading.find('#') != reading.npos) {
      ++counts.templates;
      continue;
    }
    if (reading.front() == '>' || reading.back() == '>') {
      ++counts.affixes;
      continue;
    }
    const bool storable_reading = wnndict::storable_reading(reading);
    std::string_view cands = line.substr(blank + 2);
    while (!cands.empty()) {
      size_t slash = cands.find('/');
      std::string_view c = cands.substr(0, slash);
      cands = slash == cands.npos ? std::string_view() : cands.substr(slash + 1);
      // "form;annotation": a (concat ...) holds no ";" of its own.
      c = c.substr(0, c.find(';'));
      if (c.empty()) continue;
      const std::string form = unquote(c);
      if (!storable_reading || !wnndict::storable_form(form) || form.find(' ') != form.npos) {
        ++counts.skipped;
        continue;
      }
      records.add(reading, form);
    }
  }
  return counts;
}

std::string write(const Records& records, bool utf8) {
  std::string text = utf8 ? ";; -*- coding: utf-8 -*-\n" : ";; -*- coding: euc-jp -*-\n";
  text +=
      ";; okuri-ari entries.\n"
      ";; okuri-nasi entries.\n";
  std::vector<std::string> lines;
  for (const auto& [reading, forms] : records.by_bytes()) {
    std::string line = reading + " /";
    for (const std::string& f : forms) line += quote(f) + "/";
    line += "\n";
    lines.push_back(utf8 ? utf8_text(line) : std::move(line));
  }
  // A reading ends at the blank, below every byte a reading holds.
  if (utf8) std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) text += line;
  return text;
}

}  // namespace skk
