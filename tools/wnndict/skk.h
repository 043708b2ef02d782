// SKK's dictionary format: "reading /candidate/candidate;annotation/"
// lines, okuri-ari entries (readings that end in a Latin letter) before
// the okuri-nasi ones, and candidates that hold "/" or ";" written as
// (concat "...") with octal escapes.
#pragma once
#include <string>
#include <string_view>

#include "tools/wnndict/records.h"

namespace skk {

// A candidate as SKK writes it, read: (concat "..." "...") joins its
// strings, with their octal and backslash escapes; any other candidate is
// taken as it is.
std::string unquote(std::string_view candidate);
// A form written as SKK reads it: (concat "...") where it holds "/" or ";".
std::string quote(std::string_view form);

struct ReadCounts {
  size_t skipped = 0;    // candidates wnndict cannot hold (a slash or control byte, or a blank)
  size_t templates = 0;  // entries of SKK's numeric templates ("#" in the reading: #ぺーじ /#1ページ/)
  size_t affixes = 0;    // entries of a prefix or suffix (">" before or after the reading: >れい, ぶん>)
};
// The okuri-nasi entries of an SKK dictionary, named `file` in messages,
// added to the records; a malformed line ends the run naming it.
ReadCounts read_entries(const std::string& file, std::string_view text, Records& records);

// An SKK dictionary of okuri-nasi entries, readings in byte order: in
// EUC-JP, or in UTF-8 (its own byte order, which differs for marks such as
// ー).
std::string write(const Records& records, bool utf8 = false);

}  // namespace skk
