// razerara's command line: its own options and the help's footer, on the
// programs' one frame; then the same functions the menu runs.
#include "src/app/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <string>

#include "src/app/commands.h"
#include "src/app/menu.h"
#include "src/app/program.h"
#include "src/sys/console.h"
#include "src/sys/errors.h"
#include "src/sys/progress.h"

namespace {

// run_program calls this once before the parse. Each option writes straight into a field of s, so
// s has to live as long as app does.
void razerara_options(CLI::App& app, Settings& s) {
  app.add_option("-C", s.dir, "work in DIR")->type_name("DIR");
  app.add_option("--dict", s.dict, "the dictionary (default nomik)")->type_name("FILE");
  app.add_option("--index", s.index, "its index (default: the dictionary's name + .zri)")->type_name("FILE");
  app.add_option("--wnndict", s.wnndict, "the Wnn dictionary (default wnndict)")->type_name("FILE");
  // An empty name is refused because empty is how the commands see that -o was not given: with an
  // empty -o, sort would quietly use the prefix nomik and merge-file would write over OURS.
  app.add_option("-o,--output", s.output,
                 "the output file, - for standard output (sort: the name prefix, FILE1.srt ...)")
      ->type_name("FILE|-")
      ->check([](const std::string& v) { return v.empty() ? std::string("an empty output name") : std::string(); });
  app.add_flag("--utf8", s.utf8, "write UTF-8 with LF line ends instead of EUC-JP with CR LF");
  app.add_option("--input-encoding", s.input_encoding,
                 "read the inputs as utf-8 or euc-jp (default: UTF-8 where they look like it); a UTF-8 input "
                 "makes the outputs UTF-8")
      ->type_name("ENC")
      ->check(one_of({"utf-8", "euc-jp"}));
  app.add_flag("--line-numbers", s.line_numbers, "duplicate lists: the line number, not the position");
  app.add_flag("-q,--quiet", s.quiet, "no console text except errors");
  app.add_flag("--trace", s.trace, "the traces of missing-from-wnn");
}

// "razerara -C DIR" alone is the menu, in DIR.
int menu_in_folder(const Settings& s, int argc, Console& con) {
  // The program, -C and DIR make argc 3. Any other shape, such as razerara -C DIR --quiet with 4,
  // gives -1, which run_program turns into the usage error "no command given".
  if (s.dir.empty() || argc != 3) return -1;
  // run_program returns this function's status without calling prepare, so the change of folder
  // has to happen here as well as in make_console_ready.
  if (chdir(s.dir.c_str()) != 0) {
    con.err("razerara: " + s.dir + ": cannot change to: " + strerror(errno) + "\n");
    return 1;
  }
  return run_menu(con);
}

// The prepare step of run_program, run inside run_to_end just before the command's own function; a
// parse error ends the run before any of this.
void make_console_ready(const Settings& s, Console& con) {
  con.text_to_error_stream(s.quiet);  // standard output is for data alone
  con.utf8_on_terminals();
  if (!s.quiet && isatty(STDERR_FILENO)) enable_progress();
  // Comes before the command opens its files, so relative names such as --dict my.dic or -o
  // out.txt are looked up in DIR, not in the folder the program was started from.
  if (!s.dir.empty() && chdir(s.dir.c_str()) != 0) fail_file("", s.dir, "cannot change to", errno);
}

}  // namespace

int run_command_line(int argc, char** argv, Console& con) {
  const Program razerara{
      "razerara",
      "Derives side files from the dictionary nomik, its index nomik.zri and the Wnn dictionary wnndict, in EUC-JP, "
      "or in UTF-8 (read as it is, the outputs then UTF-8). Without arguments razerara shows its menu, which reads "
      "EUC-JP alone.",
      "Every output replaces its file only when the run succeeds. Exit status: 0 success,\n"
      "1 failure, 2 usage error (also an output that is an input of the run); a closed\n"
      "pipe on standard output ends the run quietly by SIGPIPE.\n"
      "Examples:\n"
      "  razerara print --order kana --tabs\n"
      "  razerara -C ~/dict print --order kana --utf8 -o - | less\n"
      "  razerara --dict my.dic duplicates --line-numbers\n"
      "  razerara --dict nomik.utf8 print -o - | less\n"
      "  razerara check --max 20\n"
      "  razerara lookup --prefix kan",
      razerara_options,
      &commands(),
      menu_in_folder,
      make_console_ready};
  return run_program(razerara, argc, argv, con);
}
