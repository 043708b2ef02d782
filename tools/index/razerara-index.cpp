// razerara-index: builds the index (nomik.zri, or DICT.zri) of a dictionary.
//
// The index file's layout is in src/dict/index_file.h; the words indexed
// and their order in src/dict/index_builder.h. The dictionary is loaded as
// razerara loads it (mapped, or read whole from a pipe or device).
#include <string>
#include <vector>

#include "src/dict/dictionary.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_file.h"
#include "src/sys/tool_main.h"

namespace {

int build(const ToolArgs& a) {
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

const Tool kTool = {
    "razerara-index",
    "usage: razerara-index [--all-words] [--input-encoding ENC] [DICT [INDEX]]\n"
    "Builds the index of the dictionary DICT (default nomik) into INDEX\n"
    "(default DICT.zri, so nomik.zri): its headwords, readings and gloss\n"
    "words, sorted. DICT may be a pipe or a device (read whole); INDEX may\n"
    "be - for standard output, and a device or pipe is written directly.\n"
    "DICT is EUC-JP, or UTF-8 (the index then holds positions in the UTF-8\n"
    "file); UTF-16 is refused.\n"
    "  --all-words    index the stop words of the glosses too (a, an, the, ...)\n"
    "  --input-encoding utf-8|euc-jp\n"
    "                 read DICT so (default: UTF-8 where it looks like it)\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n",
    {{"", 0, 2, "", {{"--all-words", false}, {"--input-encoding", true}}, build}}};

}  // namespace

int main(int argc, char** argv) { return tool_main(kTool, argc, argv); }
