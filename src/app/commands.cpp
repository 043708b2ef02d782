// The rows of the command table: each function as the menu and the command
// line run it.
#include "src/app/commands.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

#include "src/dict/dictionary.h"
#include "src/dict/index_file.h"
#include "src/functions/functions.h"
#include "src/sys/console.h"
#include "src/sys/errors.h"
#include "src/sys/terminal_text.h"
#include "src/sys/messages.h"

namespace {

// CLI11 has checked the name.
InputEncoding encoding_of(const Settings& s) { return input_encoding_named(s.input_encoding); }

// Only names and the encoding are gathered; nothing is opened here. Callers set their further
// loading wishes on the returned copy.
DictionaryFiles files_of(const Settings& s) {
  DictionaryFiles files{s.dict, s.index_file()};
  files.encoding = encoding_of(s);
  return files;
}

// The dictionary of the command line, and the settings of its outputs:
// UTF-8 when the dictionary is.
struct Loaded {
  // d stands before s because load() fills the struct by position and the callers unpack it as [d,
  // s].
  Dictionary d;
  // A copy, so that load() can raise utf8 for this run while the caller's const settings stay as
  // given. After unpacking, a command must read s, not given, for the encoding of its output.
  Settings s;
};
Loaded load(const Settings& s, Console& con, bool utf8_as_it_is = false) {
  DictionaryFiles files = files_of(s);
  files.utf8_as_it_is = utf8_as_it_is;
  Loaded l{load_dictionary(files, con), s};
  // utf8 is only raised here, never lowered: --utf8 with an EUC-JP dictionary stays true, and a
  // UTF-8 dictionary turns it on without the option.
  if (l.d.utf8) l.s.utf8 = true;
  return l;
}
// For a command that copies lines and compares them whole: a UTF-8 file is
// read as it is where it can be (DictionaryFiles).
Loaded load_utf8_as_it_is(const Settings& s, Console& con) { return load(s, con, true); }

// The menu passes {} for the files, so the names are the defaults of DictionaryFiles and no option
// of the command line plays a part.
void print_from_menu(Console& con) {
  const Dictionary d = load_dictionary({}, con);
  OutFile out;
  open_listing(out);  // before the questions, as the menu always has
  const std::optional<ListingOptions> options = ask_listing_options(con);
  if (!options) return out.discard();  // cancelled: the old listing stays
  print_listing(d, *options, out, con);
}

int print_from_command_line(const Settings& given, Console& con) {
  const auto [d, s] = load_utf8_as_it_is(given, con);
  OutFile out;
  // written_as_read takes d as well as the name, so the dictionary has to be loaded before the
  // output's name is settled and the file opened.
  const OutputName name = written_as_read(s.output_or("nomik.prn"), d);
  open_listing(out, name);
  // The first member is the order as a yes or no: --order kana makes it false, and one_of in
  // print_options lets no third word through.
  print_listing(d, {s.order == "alpha", s.tabs, name.name}, out, con);
  return 0;
}

void print_options(CLI::App& app, Settings& s) {
  app.add_option("--order", s.order, "alpha or kana (default alpha)")->type_name("alpha|kana")->check(one_of({"alpha", "kana"}));
  app.add_flag("--tabs", s.tabs, "tabs between the parts of a line");
}

void sort_from_menu(Console& con) {
  const Dictionary d = load_dictionary({}, con);
  sorted_files(d, {ask_lines_per_file(con)}, con);
}

int sort_from_command_line(const Settings& given, Console& con) {
  const auto [d, s] = load_utf8_as_it_is(given, con);
  sorted_files(d, {s.lines > 0 ? s.lines : 2147483647L, s.output.empty() ? "nomik" : s.output, s.utf8}, con);
  return 0;
}

void sort_options(CLI::App& app, Settings& s) {
  app.add_option("--lines", s.lines, "lines per file, 1 to 2147483647 (required, but with -o -)")
      ->type_name("N")
      ->check(whole_number_from(1, 2147483647L));
}

// A lines value of 0 means the option was not given, since whole_number_from(1, ...) refuses a
// typed 0. run_program calls this before the run starts and reports the exception as a usage error
// with status 2.
void sort_check(const Settings& s) {
  if (s.lines == 0 && s.output != "-") {
    throw CLI::ValidationError("sort needs --lines N (the lines of each file), or -o - for one stream");
  }
}

void missing_options(CLI::App& app, Settings& s) {
  // The range from 20 to 20 lets only 20 through, so key_bytes can serve as a switch:
  // missing_from_command_line tests it against 0 for "not given".
  app.add_option("--key-bytes", s.key_bytes,
                 "20: compare the first 20 bytes of the readings, as the menu does (the default compares whole "
                 "readings, katakana as hiragana)")
      ->type_name("20")
      ->check(whole_number_from(20, 20));
  app.add_flag("--full-readings", s.full_readings, "compare whole readings (the default)");
}

int missing_from_command_line(const Settings& given, Console& con) {
  // Whole readings, unless the menu's merge of 20 bytes is asked for (its
  // trace too traces that merge). The merge by whole readings takes each
  // entry's words in EUC-JP as it reads them: a UTF-8 file is read as it
  // is where it can be.
  const bool full_readings = given.key_bytes == 0 && !given.trace;
  // One flag chooses both the merge and the way of loading, and the two must agree. With --trace
  // alone, key_bytes is 0 but full_readings is false, so the dictionary is loaded without
  // utf8_as_it_is for the 20-byte merge.
  const auto [d, s] = load(given, con, full_readings);
  AdditionOptions options{s.wnndict, s.output_or("mydict.add"), s.trace};
  options.full_readings = full_readings;
  // The dictionary got this encoding through files_of; here it goes along with wnndict, which is
  // named in the options and not yet read.
  options.encoding = encoding_of(s);
  missing_from_wnn(d, options, con);
  return 0;
}

int duplicates_from_command_line(const Settings& given, Console& con) {
  const auto [d, s] = load_utf8_as_it_is(given, con);
  // output_or is called on the unpacked s, whose utf8 load() may have raised, not on given.
  duplicate_entries(d, {s.output_or("nomik.dup"), s.line_numbers}, con);
  return 0;
}

int duplicate_kana_from_command_line(const Settings& given, Console& con) {
  const auto [d, s] = load_utf8_as_it_is(given, con);
  duplicate_kana(d, {s.output_or("nomik.duh"), s.line_numbers}, con);
  return 0;
}

// Hands over file names instead of a loaded Dictionary. No index is named, and since load() is not
// used, utf8 stays as the command line gave it.
int missing_kanji_from_command_line(const Settings& s, Console& con) {
  MissingKanjiOptions options{s.dict, s.wnndict, s.output_or("nomik.knj")};
  options.encoding = encoding_of(s);
  missing_kanji(options, con);
  return 0;
}

// Like missing-kanji, this works from the name of the text and loads nothing itself, so --index
// has no effect on it.
int count_chars_from_command_line(const Settings& s, Console& con) {
  CountOptions options{s.dict, s.output_or("nomik.kjc")};
  options.encoding = encoding_of(s);
  character_counts(options, con);
  return 0;
}


void check_options(CLI::App& app, Settings& s) {
  auto* only = app.add_flag("--index-only", s.index_only, "check the index alone");
  // Given together, the two flags would make both options.text and options.index false in
  // check_from_command_line, leaving nothing to check; excludes makes the pair a usage error.
  app.add_flag("--no-index", s.no_index, "check the dictionary alone")->excludes(only);
  app.add_option("--max", s.max, "say at most N findings (all are counted for the summary and status)")->type_name("N")->check(whole_number_from(1, 2147483647L));
  app.add_option("--format", s.format, "text (on the error stream) or json (lines on standard output)")
      ->type_name("text|json")
      ->check(one_of({"text", "json"}));
}

int check_from_command_line(const Settings& s, Console& con) {
  DictionaryFiles files = files_of(s);
  files.check_every_entry = false;
  files.checks_as_findings = true;
  // Its findings are the same on a UTF-8 text read as it is.
  files.utf8_as_it_is = true;
  Dictionary d;
  if (s.no_index) {
    // load_image gets the name of the text alone, so a dictionary whose index is absent or damaged
    // can still be checked.
    load_image(d, files.text, files.encoding, true, false);
    // Settles what becomes of a UTF-8 text that was left unconverted, before check() reads d. On
    // the other path load_dictionary is told the same wish through files.utf8_as_it_is.
    if (d.unconverted_utf8) keep_utf8_as_it_is_or_convert(d, true, true);
  } else {
    d = load_dictionary(files, con);
  }
  CheckOptions options;
  // Each flag switches off the other half: --no-index leaves text true and index false, and with
  // neither flag both are checked.
  options.text = !s.index_only;
  options.index = !s.no_index;
  options.max = s.max;
  options.json = s.format == "json";
  options.text_name = files.text;
  options.index_name = files.index;
  return check(d, options, con);
}

void diff_options(CLI::App& app, Settings& s) {
  app.add_flag("--moves", s.moves, "list the lines that only moved too (> LINE)");
  app.add_flag("--stat", s.stat, "a summary alone: N added, N removed, N changed; N moved");
  app.add_option("--format", s.format, "text or json (JSON lines)")->type_name("text|json")->check(one_of({"text", "json"}));
  add_files(app, s, "OLD NEW");
}

// Exactly two names are required, because diff_from_command_line reads files[0] and files[1]
// without looking at the size.
void diff_check(const Settings& s) { check_file_count(s, 2, 2, "diff takes OLD and NEW"); }

int diff_from_command_line(const Settings& s, Console& con) {
  Dictionary old_d, new_d;
  load_image(old_d, s.files[0], encoding_of(s));
  load_image(new_d, s.files[1], encoding_of(s));
  note_lines_not_euc(old_d, con);
  note_lines_not_euc(new_d, con);
  DiffOptions options;
  options.moves = s.moves;
  options.stat = s.stat;
  options.json = s.format == "json";
  // The lines in UTF-8 on a UTF-8 terminal and beside a UTF-8 dictionary;
  // JSON is UTF-8 always.
  const bool utf8 = !options.json && (s.utf8 || utf8_locale() || old_d.utf8 || new_d.utf8);
  const OutputName name = s.output_or("-");
  OutFile out;
  // The name is wrapped anew with the utf8 worked out above, so a UTF-8 terminal or dictionary
  // counts here even when --utf8 was not given.
  if (!out.open({name.name, utf8}, Mode::Binary)) fail_file(message::cannot_open(name.name), name.name, "cannot open", errno);
  // Status 1 from here means that the dictionaries differ. A failed run also gives 1 in
  // run_to_end, but run_program replaces that with the 2 in this command's table row, so a script
  // can tell them apart.
  const int status = diff_dictionaries(old_d, new_d, options, out);
  out.close();
  return status;
}

void merge_options(CLI::App& app, Settings& s) {
  app.add_flag("--dry-run", s.dry_run, "say what would be done, and write nothing");
  app.add_flag("--skip-bad", s.skip_bad, "refuse the lines with errors and merge the rest");
  add_files(app, s, "SUBMISSIONS");
}

// Standard input is fine for the submissions, but not standard output for the result, which is two
// files. When -o is left out, output is empty and passes this check.
void merge_check(const Settings& s) {
  check_file_count(s, 1, 1, "merge takes SUBMISSIONS (a file, or - for standard input)");
  if (s.output == "-") throw CLI::ValidationError("merge writes a dictionary and its index: -o takes a file name");
}

int merge_from_command_line(const Settings& s, Console& con) {
  const Dictionary d = load_dictionary(files_of(s), con);
  Dictionary subs;
  const bool from_stdin = s.files[0] == "-";
  // "-" is opened through the path /dev/stdin, while options.submissions holds the words "standard
  // input" in place of that path.
  load_image(subs, from_stdin ? "/dev/stdin" : s.files[0], encoding_of(s));
  MergeOptions options;
  options.submissions = from_stdin ? "standard input" : s.files[0];
  options.text_name = s.dict;
  options.index_name = s.index_file();
  options.output = s.output;
  options.dry_run = s.dry_run;
  options.skip_bad = s.skip_bad;
  // Decides the encoding of the report on standard output alone; it is not handed to
  // merge_submissions through the options. An EUC-JP dictionary on a UTF-8 terminal therefore gets
  // a UTF-8 report.
  const bool utf8 = s.utf8 || utf8_locale() || d.utf8 || subs.utf8;
  OutFile report;
  if (!report.open({"-", utf8}, Mode::Binary)) fail_file("", "standard output", "cannot open", errno);
  merge_submissions(d, subs, options, report, con);
  report.close();
  return 0;
}

void merge_file_options(CLI::App& app, Settings& s) { add_files(app, s, "BASE OURS THEIRS"); }

// The order matters as much as the count: files[0] is the common base, files[1] is OURS, whose
// name is the default output, and files[2] is THEIRS.
void merge_file_check(const Settings& s) { check_file_count(s, 3, 3, "merge-file takes BASE, OURS and THEIRS"); }

int merge_file_from_command_line(const Settings& s, Console&) {
  Dictionary base, ours, theirs;
  load_image(base, s.files[0], encoding_of(s));
  load_image(ours, s.files[1], encoding_of(s));
  load_image(theirs, s.files[2], encoding_of(s));
  // The result replaces OURS, in its encoding, as git's merge driver does.
  OutputName name(s.output.empty() ? s.files[1] : s.output, bool(ours.utf8));
  // Without -o the output is files[1], itself an input of the run, which is otherwise a usage
  // error; this marks the overlap as intended. All three files have been loaded before the output
  // is opened.
  name.replaces_input = true;
  OutFile out;
  if (!out.open(name, Mode::Binary)) fail_file("", name.name, "cannot create", errno);
  const int status = merge_three(base, ours, theirs, out);
  out.close();
  return status;
}

void export_options(CLI::App& app, Settings& s) {
  app.add_option("--to", s.to,
                 "dictd: NAME.index and NAME.dict.dz (-o NAME, default the dictionary's name); mozc: Mozc's import "
                 "text (nomik.mozc.txt); mozc-db: its user_dictionary.db; anthy: anthy-dic-tool's text "
                 "(nomik.anthy.txt)")
      ->type_name("dictd|mozc|mozc-db|anthy")
      ->check(one_of({"dictd", "mozc", "mozc-db", "anthy"}));
  app.add_option("--pos", s.pos, "the part of speech of a line without tags, as a tag (default n)")->type_name("TAG");
  app.add_option("--pos-map", s.pos_map, "rows of the part-of-speech table over the built-in ones: TAG<TAB>MOZC<TAB>ANTHY[<TAB>stem]")
      ->type_name("FILE");
}

// one_of refuses an empty word, so an empty "to" can only mean that --to was not given.
void export_check(const Settings& s) {
  if (s.to.empty()) throw CLI::ValidationError("export needs --to dictd, mozc, mozc-db or anthy");
  if (s.to == "dictd" && s.output == "-") throw CLI::ValidationError("export --to dictd writes two files: -o takes their NAME");

}

int export_from_command_line(const Settings& s, Console& con) {
  Dictionary d;
  // Only the text is loaded; the index plays no part in an export.
  load_image(d, s.dict, encoding_of(s));
  // The input methods' words read the lines once, in order (dictd's
  // database, which builds a gigabyte of its own, measured no gain).
  d.text_read_once = s.to != "dictd";
  note_lines_not_euc(d, con);
  ExportOptions options;
  options.to = s.to;
  const size_t slash = s.dict.rfind('/');
  // Keeps what follows the last slash: for dicts/my.dic the slash is at 5 and substr(6) gives
  // my.dic. A name without a slash, such as nomik, is taken whole.
  options.short_name = options.url = slash == std::string::npos ? s.dict : s.dict.substr(slash + 1);
  options.pos = s.pos;
  options.pos_map = s.pos_map;
  if (s.to == "dictd") {
    // The default keeps the folder of the dictionary, unlike short_name: dicts/my.dic leads to
    // dicts/my.dic.index and dicts/my.dic.dict.dz. The input methods' defaults below are plain
    // names in the current folder.
    options.output = s.output.empty() ? s.dict : s.output;
    export_dictd(d, options, con);
  } else {
    // The last name is the fallback for every word but mozc and mozc-db, which today leaves anthy
    // alone; a further --to word would need its own case here.
    const char* own = s.to == "mozc" ? "nomik.mozc.txt" : s.to == "mozc-db" ? "user_dictionary.db" : "nomik.anthy.txt";
    options.output = s.output.empty() ? own : s.output;
    export_for_input_method(d, options, con);
  }
  return 0;
}

void serve_options(CLI::App& app, Settings& s) {
  app.add_option("--port", s.port, "the port to listen on (0: a free one; default 7880)")->type_name("N")->check(whole_number_from(0, 65535));
  app.add_option("--bind", s.bind, "the address to listen on (default 127.0.0.1, this machine alone)")->type_name("ADDR");
}

#ifndef RAZERARA_SERVER
// razerara serve is razerara-serve: the same program with the server in
// it, beside this one (the build's folder) or where it is installed.
[[noreturn]] void run_server_program(const Settings& s, Console& con) {
  std::string self(4096, '\0');
  // readlink returns the length and writes no closing zero, so the string is cut to n. On failure
  // n is -1 and self becomes empty.
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(n > 0 ? size_t(n) : 0);
  // For /usr/local/bin/razerara the last slash is at 14, so the first 15 characters,
  // /usr/local/bin/, are kept and the server's name is added.
  std::string program = self.substr(0, self.rfind('/') + 1) + "razerara-serve";
  // The test for an empty self comes first because program would then be a bare razerara-serve,
  // and access would look for it in the current folder.
  if (self.empty() || access(program.c_str(), X_OK) != 0) program = RAZERARA_LIBEXEC_DIR "/razerara-serve";
  std::vector<char*> argv = {program.data()};
  // execv wants pointers to writable characters, which the const settings cannot give. args must
  // neither change nor go away once argv points into it.
  std::vector<std::string> args = s.arguments;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A successful execv replaces the process, and text still held in the console's buffer would be
  // lost with it.
  con.flush();
  execv(program.c_str(), argv.data());
  // Reached only when execv has failed, since it does not return otherwise; errno still holds its
  // reason. As the function is [[noreturn]], fail_file must not return either.
  fail_file("", program, "cannot run", errno);
}
#endif

int serve_from_command_line(const Settings& s, Console& con) {
#ifndef RAZERARA_SERVER
  // This call does not come back, which is why the branch has no return statement.
  run_server_program(s, con);
#else
  ServeOptions options;
  options.files = files_of(s);
  options.files.check_every_entry = false;  // it reads a few entries, and checks those
  // whole_number_from has held the port to 0 to 65535, so the cast to int loses nothing.
  options.port = int(s.port);
  options.bind = s.bind;
  return serve(options, con);
#endif
}

void lookup_options(CLI::App& app, Settings& s) {
  app.add_flag("--prefix", s.prefix, "every word that begins with WORD");
  app.add_flag("--contains", s.contains, "every line that holds WORD anywhere, found by a scan of the text");
  app.add_option("words", s.words, "the words, in UTF-8 on a UTF-8 terminal, else EUC-JP")->type_name("WORD");
}

void lookup_check(const Settings& s) {
  if (s.words.empty()) throw CLI::ValidationError("lookup needs a WORD");
}

int lookup_from_command_line(const Settings& s, Console& con) {
  DictionaryFiles files = files_of(s);
  files.check_every_entry = false;  // it reads a few entries, and checks those
  files.few_reads = true;
  files.convert_only_lines_read = true;
  Dictionary d = load_dictionary(files, con);
  // The words and the lines in UTF-8 on a UTF-8 terminal, and for a UTF-8
  // dictionary (whose lines, kept unconverted, are written as they are).
  const bool utf8 = s.utf8 || utf8_locale() || d.utf8 || d.unconverted_utf8;
  LookupOptions options;
  options.prefix = s.prefix;
  options.contains = s.contains;
  // lookup gets the words in EUC-JP either way: euc_of converts them when the run is in UTF-8, and
  // otherwise they are taken to be EUC-JP as typed.
  for (const std::string& w : s.words) options.words.push_back(utf8 ? euc_of(w) : w);
  const OutputName name = s.output_or("-");
  // Both tests are needed: with -o FILE the terminal on standard output is not where the lines go,
  // and in a pipe there is no terminal to show highlighting.
  options.highlight = name.is_stdout() && isatty(STDOUT_FILENO);
  OutFile out;
  // Lines of an unconverted dictionary are UTF-8 already, so the file is opened without
  // conversion; treating them as EUC-JP and converting once more would garble them.
  if (!out.open({name.name, utf8 && !d.unconverted_utf8}, Mode::Binary)) fail_file(message::cannot_open(name.name), name.name, "cannot open", errno);
  const bool found = lookup(d, options, out);
  out.close();
  return found ? 0 : 1;
}

}  // namespace

namespace {

// Rows are filled by position: name, key, banner line, summary, options, check, menu function,
// command-line function, failure status. Key 0 gives no one-letter alias, and a null banner line
// or menu function keeps the row out of the menu. The 2 ending diff and merge-file keeps their
// status 1 free for a result.
const std::vector<Command> kCommands = {
    {"missing-from-wnn", 'm', "   Generate RIVOD file:             (m) \n", "entries wnndict lacks -> mydict.add",
     missing_options, nullptr, [](Console& con) { missing_from_wnn(load_dictionary({}, con), {}, con); },
     missing_from_command_line},
    {"print", 'p', "   Generate ZARN print file:        (p) \n", "print listing -> nomik.prn", print_options,
     nullptr, print_from_menu, print_from_command_line},
    {"sort", 's', "   Generate sorted NOMIK file:      (s) \n",
     "dictionary in headword order -> nomik1.srt, nomik2.srt, ...", sort_options, sort_check, sort_from_menu,
     sort_from_command_line},
    {"duplicates", 'd', "   Generate duplicate entry file:   (d) \n", "duplicate entries -> nomik.dup", nullptr,
     nullptr, [](Console& con) { duplicate_entries(load_dictionary({}, con), {}, con); },
     duplicates_from_command_line},
    {"duplicate-kana", 'h', "   Generate duplicate kana  file:   (h) \n", "shared kana -> nomik.duh", nullptr,
     nullptr, [](Console& con) { duplicate_kana(load_dictionary({}, con), {}, con); },
     duplicate_kana_from_command_line},
    {"missing-kanji", 'k', "   Generate missing kanji file:     (k) \n", "characters wnndict lacks -> nomik.knj",
     nullptr, nullptr, [](Console& con) { missing_kanji({}, con); }, missing_kanji_from_command_line},
    {"count-chars", 'c', "   Generate character counts:       (c) \n", "character counts -> nomik.kjc", nullptr,
     nullptr, [](Console& con) { character_counts({}, con); }, count_chars_from_command_line},
    // Beyond the menu.
    {"check", 0, nullptr, "the dictionary and its index, every finding on the error stream", check_options, nullptr,
     nullptr, check_from_command_line},
    {"lookup", 0, nullptr, "the lines that hold WORD, found through the index -> standard output", lookup_options,
     lookup_check, nullptr, lookup_from_command_line},
    {"diff", 0, nullptr, "two dictionaries compared as entries -> standard output (status 1: they differ)",
     diff_options, diff_check, nullptr, diff_from_command_line, 2},
    {"merge", 0, nullptr, "submitted lines taken into the dictionary by entry, its index kept in step",
     merge_options, merge_check, nullptr, merge_from_command_line},
    {"merge-file", 0, nullptr,
     "BASE OURS THEIRS merged by entry onto OURS, as git's merge driver (status 1: conflicts)", merge_file_options,
     merge_file_check, nullptr, merge_file_from_command_line, 2},
    {"serve", 0, nullptr, "a web page and JSON API over the index at http://127.0.0.1:7880/, until interrupted",
     serve_options, nullptr, nullptr, serve_from_command_line},
    {"export", 0, nullptr, "the dictionary for dictd, Mozc or Anthy -> NAME.index and NAME.dict.dz, or a file",
     export_options, export_check,
     nullptr, export_from_command_line},
};

}  // namespace

// Callers may keep pointers to the rows, as run_program's callbacks do, because the vector is
// const and lives until the program ends. It is filled during static initialisation, so
// initialisers in other source files must not call this.
const std::vector<Command>& commands() { return kCommands; }
