// Fuzz target: diff of two dictionaries. The keys it reports added,
// removed or changed are exactly those whose lines differ between OLD and
// NEW (a plain grouping here), and its status says whether there is one.
//
// The input: OLD, "@@NEW@@", NEW.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/entry_line.h"
#include "src/functions/functions.h"
#include "src/sys/encoding.h"
#include "src/sys/errors.h"
#include "src/sys/replaced_files.h"
#include "src/sys/utf8_writer.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzz::enter_own_folder();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view old_text = fuzz::cut(rest, "@@NEW@@"), new_text = rest;
  const Dictionary a = dictionary_of_text(old_text), b = dictionary_of_text(new_text);
  DiffOptions options;
  options.json = true;
  int status = 0;
  const std::string report = fuzz::written_by([&](OutFile& out) { status = diff_dictionaries(a, b, options, out); });

  // The keys the plain grouping finds different, as the JSON writes them.
  const auto was = fuzz::keyed_lines(old_text), now = fuzz::keyed_lines(new_text);
  std::set<std::string> differ;
  for (const auto& [key, lines] : was) {
    const auto n = now.find(key);
    if (n == now.end() || n->second != lines) differ.insert(json_text(utf8_text(key)));
  }
  for (const auto& [key, lines] : now) {
    if (!was.count(key)) differ.insert(json_text(utf8_text(key)));
  }
  std::set<std::string> said;
  for (size_t at = 0; at < report.size();) {
    const size_t nl = report.find('\n', at);
    const std::string line = report.substr(at, nl - at);
    at = nl + 1;
    FUZZ_ASSERT(line.starts_with("{\"change\":\""));
    if (line.starts_with("{\"change\":\"moved\"")) continue;
    const size_t k = line.find("\"key\":\"") + 7;
    size_t end = k;
    while (line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    said.insert(line.substr(k, end - k));
  }
  FUZZ_ASSERT(said == differ);
  FUZZ_ASSERT(status == (differ.empty() ? 0 : 1));
  return 0;
}
