// razerara-index: builds the index (nomik.zri, or DICT.zri) of a dictionary.
//
// The index file's layout is in src/dict/index_file.h; the words indexed
// and their order in src/dict/index_builder.h. The dictionary is loaded as
// razerara loads it (mapped, or read whole from a pipe or device).
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "src/app/program.h"
#include "src/dict/dictionary.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_file.h"
#include "src/sys/console.h"
#include "src/sys/replaced_files.h"
#include "src/sys/signals.h"
#include "src/sys/memory.h"

namespace {

int build(const Settings& a, Console&) {
  const std::string dict = a.files.size() > 0 ? a.files[0] : "nomik";
  const std::string index = a.files.size() > 1 ? a.files[1] : dict + ".zri";
  const InputEncoding encoding = input_encoding_named(a.value("--input-encoding"));
  Dictionary d;
  load_image(d, dict, encoding);
  const EntryList entries = built_entries(d, a.has("--all-words"));
  IndexWriter out(index, d.file_length());
  for (const Entry& e : entries) out.add(e.pos);
  out.close();
  return 0;
}

void options(CLI::App& app, Settings& s) {
  add_named_option(app, s, "--all-words", nullptr, "index the stop words of the glosses too (a, an, the, ...)");
  add_named_option(app, s, "--input-encoding", "utf-8|euc-jp", "read DICT so (default: UTF-8 where it looks like it)");
  add_files(app, s, "[DICT [INDEX]]");
}

void check(const Settings& s) { check_file_count(s, 0, 2, ""); }

const std::vector<Command> kCommands = {{"", 0, nullptr, "", options, check, nullptr, build}};

const Program kProgram = {
    "razerara-index",
    "Builds the index of the dictionary DICT (default nomik) into INDEX (default DICT.zri, so nomik.zri): its "
    "headwords, readings and gloss words, sorted.",
    "DICT may be a pipe or a device (read whole); INDEX may be - for standard output,\n"
    "and a device or pipe is written directly. DICT is EUC-JP, or UTF-8 (the index\n"
    "then holds positions in the UTF-8 file); UTF-16 is refused.",
    nullptr,
    &kCommands};

}  // namespace

int main(int argc, char** argv) {
  on_fatal_signal(discard_replacements_on_signal);  // an interrupted run leaves the old index
  install_signal_handlers();
  run_ends_process();
  Console con;
  return run_program(kProgram, argc, argv, con);
}
