// Fuzz target: merge-file of three versions. No crash; every key that one
// side alone changed (the other left it as BASE has it) has that side's
// lines in the result, in their order, or is gone where that side took it
// out; a result without conflicts says 0.
//
// The input: BASE, "@@OURS@@", OURS, "@@THEIRS@@", THEIRS.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/entry_line.h"
#include "src/functions/functions.h"
#include "src/sys/replaced_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool is_marker(const std::string& key) {
  return key.starts_with("<<<<<<<") || key.starts_with("=======") || key.starts_with(">>>>>>>");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzz::enter_own_folder();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view base = fuzz::cut(rest, "@@OURS@@"), ours = fuzz::cut(rest, "@@THEIRS@@"), theirs = rest;
  const Dictionary b = dictionary_of_text(base), o = dictionary_of_text(ours), t = dictionary_of_text(theirs);
  int status = 0;
  const std::string merged = fuzz::written_by([&](OutFile& out) { status = merge_three(b, o, t, out); });
  const auto kb = fuzz::keyed_lines(base), ko = fuzz::keyed_lines(ours), kt = fuzz::keyed_lines(theirs), km = fuzz::keyed_lines(merged);
  auto lines_of = [](const std::map<std::string, std::vector<std::string>>& m, const std::string& key) {
    const auto at = m.find(key);
    return at == m.end() ? std::vector<std::string>() : at->second;
  };
  bool any_marker = false;
  for (const auto& [key, lines] : km) any_marker = any_marker || is_marker(key);
  if (!any_marker) FUZZ_ASSERT(status == 0);
  for (const auto* side : {&ko, &kt}) {
    const auto& other = side == &ko ? kt : ko;
    for (const auto& [key, lines] : *side) {
      if (is_marker(key)) continue;
      if (lines_of(other, key) == lines_of(kb, key)) FUZZ_ASSERT(lines_of(km, key) == lines);
    }
    // Taken out by this side alone: gone.
    for (const auto& [key, lines] : kb) {
      if (is_marker(key) || side->count(key)) continue;
      if (lines_of(other, key) == lines) FUZZ_ASSERT(lines_of(km, key).empty());
    }
  }
  return 0;
}
