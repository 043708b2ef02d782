// Every failure message of razerara, in one place, with its exact text.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace message {

// A file as the console lines name it: standard output for "-".
inline std::string shown(const std::string& name) { return name == "-" ? "standard output" : name; }

// Loading the dictionary and its index.
inline const std::string cannot_open_dictionary = "\nCannot open dictionary file\n";  // on stdout
inline const std::string dictionary_too_large = "Dictionary too large! \n";
inline const std::string no_memory_for_dictionary = "farcalloc() for dictionary failed.\n";
inline const std::string cannot_open_index = "Cannot open nomik.zri! \n";
inline const std::string no_memory_for_index = "farcalloc() for index table failed.\n";
inline std::string entry_outside(uint64_t entry) {
  return "Index entry " + std::to_string(entry) + " points outside the dictionary! \n";
}
// The command line's words for the menu's memory and index texts.
inline std::string no_memory(const std::string& what, uint64_t bytes) {
  return "out of memory: " + std::to_string(bytes) + " bytes for " + what + " could not be had";
}

// The command that makes the index of the dictionary anew, with the
// user's own names: "razerara-index", "razerara-index my.dic".
inline std::string rebuild_command(const std::string& dict, const std::string& index) {
  if (dict == "nomik" && index == "nomik.zri") return "razerara-index";
  return "razerara-index " + dict + (index == dict + ".zri" ? "" : " " + index);
}

// Inputs that cannot be trusted.
inline std::string index_of_another(const std::string& index, uint32_t made_for, const std::string& dict,
                                    uint32_t length) {
  return index + " was made for a dictionary of " + std::to_string(made_for) + " bytes, but " + dict + " holds " +
         std::to_string(length) + "! Rebuild it with " + rebuild_command(dict, index) + ".\n";
}
inline std::string index_empty(const std::string& index, const std::string& dict, uint32_t length) {
  return index + " is empty, but " + dict + " holds " + std::to_string(length) + " bytes! Rebuild it with " + rebuild_command(dict, index) + ".\n";
}
inline std::string index_does_not_fit(const std::string& index, const std::string& dict, uint32_t entry,
                                      bool out_of_order) {
  return index + " does not fit " + dict + ": entry " + std::to_string(entry) +
         (out_of_order ? " is out of order" : " points at a separator") + "! Rebuild it with " +
         rebuild_command(dict, index) + ".\n";
}
inline std::string entry_outside_of(const std::string& index, const std::string& dict, uint64_t entry) {
  return index + " does not fit " + dict + ": entry " + std::to_string(entry) +
         " points outside the dictionary! Rebuild it with " + rebuild_command(dict, index) + ".";
}
inline std::string index_too_long(const std::string& index, const std::string& dict, uint64_t entries,
                                  uint32_t length) {
  return index + " does not fit " + dict + ": it holds " + std::to_string(entries) + " entries or more, but " + dict +
         " holds " + std::to_string(length) + " bytes! Rebuild it with " + rebuild_command(dict, index) + ".\n";
}
inline std::string index_entries_differ(const std::string& index, const std::string& dict, uint64_t entries,
                                        uint64_t words) {
  return index + " does not fit " + dict + ": it holds " + std::to_string(entries) + (entries == 1 ? " entry" : " entries") +
         " where " + dict + " has " + std::to_string(words) + (words == 1 ? " word" : " words") +
         " to index! Rebuild it with " + rebuild_command(dict, index) + ".\n";
}
inline std::string index_kind_differs(const std::string& index, const std::string& dict, uint64_t read,
                                      uint64_t in_text, const char* kind) {
  const std::string r = std::to_string(read), t = std::to_string(in_text);
  return index + " does not fit " + dict + ": entries for " +
         (read < in_text ? r + " of its " + t + " " + kind : r + " " + kind + " where it has " + t) +
         "! Rebuild it with " + rebuild_command(dict, index) + ".\n";
}
inline std::string not_euc(const std::string& name, const std::string& encoding) {
  return name + " is " + encoding + ", not EUC-JP! Convert it with iconv -f " + encoding + " -t EUC-JP first.\n";
}
// An EUC-JP dictionary with lines of another code (UTF-8 appended from a
// terminal): every command reads it, so it is said once.
inline std::string lines_not_euc(const std::string& name, uint64_t first_line) {
  return "Note: " + name + " holds lines that are not EUC-JP (the first is line " + std::to_string(first_line) +
         "); razerara check names them.\n";
}
inline std::string utf8_with_a_slip(const std::string& name, uint64_t line, uint64_t column) {
  return name + " looks like UTF-8 but for a byte at line " + std::to_string(line) + ", column " +
         std::to_string(column) + "! Read it with --input-encoding utf-8 (which names the fault) or " +
         "--input-encoding euc-jp, or mend it.\n";
}
inline std::string changed_while_read(const std::string& name) { return name + " changed while it was read!\n"; }
// A UTF-8 input read as EUC-JP: a character it cannot hold, or bytes that
// are not UTF-8, at a line and byte column of the file.
inline std::string where_in(const std::string& name, uint64_t line, uint64_t column) {
  return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}
inline std::string no_euc_form(const std::string& code_point) { return code_point + " has no EUC-JP form"; }
inline std::string not_utf8(unsigned byte) {
  char hex[8];
  snprintf(hex, sizeof hex, "0x%02X", byte & 0xFFu);
  return std::string("the byte ") + hex + " is not UTF-8";
}
inline std::string wnndict_too_large(const std::string& name) { return name + " is too large! \n"; }
inline std::string wnndict_unsorted(const std::string& name, uint64_t line) {
  return name + " is not sorted by reading at line " + std::to_string(line) +
         "! Sort it with razerara-wnndict sort.\n";
}

// Reading and writing files.
inline std::string cannot_read(const std::string& name) { return "Cannot read " + name + "! \n"; }
inline std::string cannot_write(const std::string& name) { return "Cannot write " + name + "! \n"; }
inline std::string cannot_open(const std::string& name) { return "Cannot open " + name + "! \n"; }
inline const std::string cannot_write_stdout = "Cannot write standard output! \n";
inline const std::string out_of_memory = "Out of memory\n";  // on stdout

// The conversion of --utf8.
inline std::string replaced_by_fffd(const std::string& name, size_t bytes) {
  return "razerara: " + name + ": " + std::to_string(bytes) + " bytes that are not EUC-JP written as U+FFFD\n";
}

// Outputs that may not be written, and a commit that waits.
inline const std::string not_following_link = "not following a link owned by another user";
inline const std::string output_is_input = "is an input of this run; choose another output";
inline std::string waiting_for_commit(const std::string& dir) {
  return "razerara: waiting for another run to finish writing " + dir + "\n";
}

// The functions' own files, named as each function names them.
inline const std::string cannot_open_wnndict = "Cannot open WNNDICT! \n";
inline const std::string cannot_open_addition = "Cannot open mydict.add for output! \n";
inline const std::string cannot_open_listing = "Cannot open nomik.prn! \n";
inline const std::string cannot_open_duplicates = "Cannot open nomik.dup! \n";
inline const std::string cannot_open_duplicate_kana = "Cannot open nomik.duh! \n";
inline const std::string cannot_open_nomik = "Cannot open NOMIK! \n";
inline const std::string cannot_open_counts = "Cannot open NOMIK.KJC! \n";
inline const std::string cannot_open_missing_kanji = "Cannot open NOMIK.KNJ! \n";
inline const std::string no_line_count = "No number of lines given! \n";

}  // namespace message
