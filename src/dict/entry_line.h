// A dictionary line as an entry: its key (the headword and reading, the
// text before the first slash) and its glosses (the texts between slashes).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/dictionary_line.h"

namespace entry_line {

// A line's text: without its newline, and without a carriage return
// before it (CR LF and LF lines compare alike).
inline std::string_view text_of(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The key of a line's text: what stands before its first slash, without
// the blanks at its end ("山 [やま]" of "山 [やま] /hill/"). A line without
// a slash (a header) is its own key.
inline std::string_view key_of(std::string_view text) {
  std::string_view key = text.substr(0, text.find(dictionary_line::kGlossMark));
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
  return key;
}

// The headword of a line's text: up to its first blank, "[" or "/" (a
// plain pass: it is asked of every line by merge and diff).
inline std::string_view headword_of(std::string_view text) {
  size_t h = 0;
  while (h < text.size() && text[h] != ' ' && text[h] != '\t' && text[h] != dictionary_line::kReadingOpen &&
         text[h] != dictionary_line::kGlossMark) {
    ++h;
  }
  return text.substr(0, h);
}

// The glosses of a line's text, in order: "/a/b/" holds a and b; an empty
// field between two slashes is no gloss.
inline std::vector<std::string_view> glosses_of(std::string_view text) {
  std::vector<std::string_view> glosses;
  size_t at = text.find(dictionary_line::kGlossMark);
  while (at != std::string_view::npos) {
    const size_t next = text.find(dictionary_line::kGlossMark, at + 1);
    const std::string_view g = text.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    if (!g.empty() && (next != std::string_view::npos || g.find_first_not_of(" \t") != std::string_view::npos)) {
      glosses.push_back(g);
    }
    at = next;
  }
  return glosses;
}

}  // namespace entry_line
