// razerara-wnndict: the bridge between razerara and the input methods: Wnn's
// and SKK's text dictionaries into the wnndict file that razerara reads
// ("reading /form/form/" lines, sorted by reading), wnndict sorted and
// checked, and mydict.add back into Wnn's and SKK's formats. One row of the
// command table a command; each format in a file of its own.
//
// Text is handled as EUC-JP bytes; a UTF-8 input is made EUC-JP as it is
// read, and an output written in UTF-8 is made so as it is written.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/program.h"
#include "src/parallel/input.h"
#include "src/sys/console.h"
#include "src/sys/encoding.h"
#include "src/dict/ime_words.h"
#include "src/dict/utf8_image.h"
#include "src/dict/wnndict_record.h"
#include "src/sys/errors.h"
#include "src/sys/terminal_text.h"
#include "src/sys/out_file.h"
#include "src/sys/replaced_files.h"
#include "src/sys/signals.h"
#include "src/sys/memory.h"
#include "src/sys/utf8_writer.h"
#include "tools/wnndict/records.h"
#include "tools/wnndict/skk.h"
#include "tools/wnndict/text_lines.h"
#include "tools/wnndict/wnn_text.h"

namespace {

constexpr const char* kName = "razerara-wnndict";

// The lines check names of each kind of warning.
constexpr size_t kLinesShown = 6;

// One warning for all the entries a conversion had to leave out.
void warn_skipped(const std::string& file, size_t skipped, const char* what, const char* why) {
  if (skipped == 0) return;
  fprintf(stderr, "%s: %s: %zu %s skipped: %s\n", kName, file.c_str(), skipped, what, why);
}

// An input's text in EUC-JP, and whether the file was UTF-8 (then made
// EUC-JP, or the run ends at the first character it cannot hold).
struct EucText {
  std::string text;
  bool utf8 = false;
};
EucText converted(const std::string& name, const Settings& a, bool as_text) {
  ::Input file;
  file.open(name);
  EucText in;
  in.utf8 = file.reads_utf8(input_encoding_named(a.value("--input-encoding")));
  const std::string_view text = as_text ? file.text() : file.bytes();
  in.text = in.utf8 ? euc_of_utf8_text(text, name) : std::string(text);
  return in;
}
EucText read_input(const std::string& name, const Settings& a) { return converted(name, a, false); }

// The text of a wnndict or mydict.add as key m reads it: a UTF-8 file made
// EUC-JP, UTF-16 refused.
EucText wnndict_text(const std::string& name, const Settings& a) { return converted(name, a, true); }

// An output: in UTF-8 when asked, or when the input was.
void write_output(const std::string& name, const std::string& euc, bool utf8) {
  write_file_whole(name, utf8 ? utf8_text(euc) : euc);
}

// The (reading, form) pairs of a mydict.add, each once, in the order first
// seen; a line without a form is an error naming it.
std::vector<std::pair<std::string, std::string>> addition_pairs(const std::string& in, const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::set<std::pair<std::string, std::string>> seen;
  wnndict::Reader reader(text);
  while (reader.next()) {
    const wnndict::Oddity odd = reader.oddity();
    if (odd == wnndict::Oddity::Empty) continue;
    const std::vector<std::string_view> forms = reader.forms();
    if (forms.empty()) malformed(in, reader.line(), "line is not \"reading /form/\"");
    for (std::string_view f : forms) {
      std::pair<std::string, std::string> p{std::string(reader.reading()), std::string(f)};
      if (seen.insert(p).second) pairs.push_back(std::move(p));
    }
  }
  return pairs;
}

int from_wnn(const Settings& a, Console&) {
  Records records;
  const EucText in = read_input(a.files[0], a);
  const size_t skipped = wnn_text::read_entries(a.files[0], in.text, records);
  warn_skipped(a.files[0], skipped, skipped == 1 ? "entry" : "entries",
               "a reading or form that wnndict cannot hold (a slash, blank or control byte)");
  write_output(a.files[1], records.wnndict(), in.utf8 || a.has("--utf8"));
  return 0;
}

int from_skk(const Settings& a, Console&) {
  Records records;
  const EucText in = read_input(a.files[0], a);
  const skk::ReadCounts counts = skk::read_entries(a.files[0], in.text, records);
  warn_skipped(a.files[0], counts.skipped, counts.skipped == 1 ? "entry" : "entries",
               "a reading or candidate that wnndict cannot hold (a slash, blank or control byte)");
  warn_skipped(a.files[0], counts.templates, counts.templates == 1 ? "entry" : "entries",
               "a numeric template (# in the reading), which Wnn would offer as it stands");
  warn_skipped(a.files[0], counts.affixes, counts.affixes == 1 ? "entry" : "entries",
               "a prefix or suffix (> before or after the reading), which Wnn would offer as it stands");
  write_output(a.files[1], records.wnndict(), in.utf8 || a.has("--utf8"));
  return 0;
}

bool exists(const std::string& name) {
  struct stat sb;
  return stat(name.c_str(), &sb) == 0;
}

int to_wnn(const Settings& a, Console&) {
  // The name as the terminal gives it, for messages; in EUC-JP, for the file.
  const bool utf8_terminal = utf8_locale();
  const std::string hinsi = a.has("--hinsi") && utf8_terminal ? euc_of(a.value("--hinsi")) : a.value("--hinsi", wnn_text::kDefaultHinsi);
  const std::string given = a.has("--hinsi") ? a.value("--hinsi") : utf8_terminal ? utf8_of(hinsi) : hinsi;
  if (hinsi.empty() || hinsi.find_first_of(" \t\n\\") != std::string::npos) usage_error("--hinsi takes one word");
  long freq = 0;
  if (a.has("--freq")) {
    freq = wnn_text::parse_number(a.value("--freq"), wnn_text::kLowestFreq, wnn_text::kHighestFreq);
    if (freq == -2) usage_error("--freq takes a whole number from -1 to 2063, not " + a.value("--freq"));
  }
  std::string hinsi_data = a.value("--hinsi-data");
  if (hinsi_data.empty() && exists(wnn_text::kDefaultHinsiData)) hinsi_data = wnn_text::kDefaultHinsiData;
  if (hinsi_data.empty()) {
    fprintf(stderr, "%s: note: no part-of-speech table (--hinsi-data FILE), so %s was not checked\n", kName,
            given.c_str());
  } else if (!wnn_text::hinsi_names(hinsi_data, bytes_of_file(hinsi_data)).count(hinsi)) {
    usage_error("--hinsi " + given + " is no part of speech of " + hinsi_data);
  }
  const std::vector<std::pair<std::string, std::string>> pairs = addition_pairs(a.files[0], wnndict_text(a.files[0], a).text);
  if (pairs.size() > wnn_text::kAtodDefaultRoom) {
    fprintf(stderr,
            "%s: note: %zu entries: atod takes about 70000 unless given room with -s %zu, and Wnn's "
            "registration tools take at most 70000 entries at once\n",
            kName, pairs.size(), pairs.size());
  }
  write_file_whole(a.files[1], wnn_text::write(pairs, hinsi, freq));
  return 0;
}

int to_skk(const Settings& a, Console&) {
  Records records;
  const EucText in = wnndict_text(a.files[0], a);
  for (const auto& [reading, form] : addition_pairs(a.files[0], in.text)) records.add(reading, form);
  write_file_whole(a.files[1], skk::write(records, in.utf8 || a.has("--utf8")));
  return 0;
}

// mydict.add's pairs for an input method: Mozc's import text or its
// user_dictionary.db, or anthy-dic-tool's text, every pair of the part of
// speech --pos (default the noun).
int to_input_method(const Settings& a, ime::Target target, bool db) {
  const std::string tag = a.value("--pos", "n");
  ime::PosTable table;
  if (a.has("--pos-map")) table.read_map(text_of_file(a.value("--pos-map")), a.value("--pos-map"));
  if (!table.find(tag)) usage_error("--pos takes a tag of the table (n, vs, adj-na, v5k ...), not '" + tag + "'");
  const ime::Taken taken =
      ime::words_of_pairs(addition_pairs(a.files[0], wnndict_text(a.files[0], a).text), target, tag, table);
  for (const auto& [why, n] : taken.skipped) {
    fprintf(stderr, "%s: %s: %llu skipped: %s\n", kName, a.files[0].c_str(), (unsigned long long)n, why.c_str());
  }
  ime::write_words(taken, target == ime::Target::Anthy ? ime::Format::AnthyText : db ? ime::Format::MozcDb : ime::Format::MozcText,
                   "mydict", a.files[1]);
  return 0;
}
int to_mozc(const Settings& a, Console&) { return to_input_method(a, ime::Target::Mozc, false); }
int to_mozc_db(const Settings& a, Console&) { return to_input_method(a, ime::Target::Mozc, true); }
int to_anthy(const Settings& a, Console&) { return to_input_method(a, ime::Target::Anthy, false); }

// wnndict sorted by reading as razerara's merge compares readings; the
// records of one reading merged, forms in the order first seen. Every line
// key m reads is taken; one without a form holds no pair and is left out.
int sort_wnndict(const Settings& a, Console&) {
  const EucText in = wnndict_text(a.files[0], a);
  size_t formless = 0;
  Records records = records_of_wnndict(in.text, formless);
  warn_skipped(a.files[0], formless, formless == 1 ? "line" : "lines", "a reading without a form");
  write_output(a.files[1], records.wnndict(), in.utf8 || a.has("--utf8"));
  return 0;
}

// Reads like a compiler: the error first, exactly where key m refuses the
// file (a kana reading out of order, or a foreign encoding), then the lines
// key m reads in an odd way as warnings, each kind once with its count and
// its first lines (-q: the error alone). Says "sorted" when the merge
// takes the file.
int check_wnndict(const Settings& a, Console&) {
  const std::string& in = a.files[0];
  const std::string text = wnndict_text(in, a).text;
  wnndict::Reader reader(text);
  struct Kind {
    wnndict::Oddity oddity;
    uint64_t count = 0;
    std::vector<uint64_t> lines;  // the first of them
  };
  std::vector<Kind> kinds;  // in the order first met
  uint64_t unsorted = 0;
  while (reader.next()) {
    if (reader.out_of_order() && unsorted == 0) unsorted = reader.line();
    const wnndict::Oddity odd = reader.oddity();
    if (odd == wnndict::Oddity::None) continue;
    auto k = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& x) { return x.oddity == odd; });
    if (k == kinds.end()) k = kinds.insert(kinds.end(), Kind{odd, 0, {}});
    if (k->lines.size() < kLinesShown) k->lines.push_back(reader.line());
    ++k->count;
  }
  if (unsorted) fprintf(stderr, "%s:%llu: error: not sorted by reading\n", in.c_str(), (unsigned long long)unsorted);
  if (!a.has("-q")) {
    for (const Kind& k : kinds) {
      std::string said = in + ":" + std::to_string(k.lines[0]) + ": warning: " + wnndict::oddity_text(k.oddity);
      if (k.count > 1) {
        said += " (" + std::to_string(k.count - 1) + " more line" + (k.count == 2 ? "" : "s") + " like it: ";
        for (size_t i = 1; i < k.lines.size(); ++i) said += (i > 1 ? ", " : "") + std::to_string(k.lines[i]);
        said += k.count > k.lines.size() ? ", ...)" : ")";
      }
      fprintf(stderr, "%s\n", said.c_str());
    }
  }
  if (unsorted) return 1;
  printf("sorted\n");
  return 0;
}

void encoding_option(CLI::App& app, Settings& s) {
  add_named_option(app, s, "--input-encoding", "utf-8|euc-jp", "read IN so (default: UTF-8 where it looks like it)");
}

// IN and OUT, read and written as the converters do.
void converter_options(CLI::App& app, Settings& s) {
  encoding_option(app, s);
  add_named_option(app, s, "--utf8", nullptr, "write OUT in UTF-8 (also when IN was UTF-8)");
  add_files(app, s, "IN OUT");
}

void to_wnn_options(CLI::App& app, Settings& s) {
  encoding_option(app, s);
  add_named_option(app, s, "--hinsi", "NAME",
                   "the part of speech (UTF-8 in a UTF-8 locale, else EUC-JP bytes; default the noun)");
  add_named_option(app, s, "--hinsi-data", "FILE",
                   "the part-of-speech table NAME is checked against (default /usr/share/wnn/ja_JP/hinsi.data)");
  add_named_option(app, s, "--freq", "N", "the frequency, -1 to 2063 (default 0)");
  add_files(app, s, "IN OUT");
}

void input_method_options(CLI::App& app, Settings& s) {
  encoding_option(app, s);
  add_named_option(app, s, "--pos", "TAG", "the part of speech of every pair, as a tag (default n)");
  add_named_option(app, s, "--pos-map", "FILE", "rows of the part-of-speech table over the built-in ones");
  add_files(app, s, "IN OUT");
}

void check_options(CLI::App& app, Settings& s) {
  encoding_option(app, s);
  add_named_option(app, s, "-q", nullptr, "the error alone, no warnings");
  add_files(app, s, "IN");
}

const std::vector<Command> kCommands = {
    {"from-wnn", 0, nullptr, "a Wnn text dictionary (as dtoa writes it) to wnndict", converter_options,
     [](const Settings& s) { check_file_count(s, 2, 2, "from-wnn takes IN and OUT"); }, nullptr, from_wnn},
    {"from-skk", 0, nullptr, "an SKK dictionary (okuri-ari entries skipped) to wnndict", converter_options,
     [](const Settings& s) { check_file_count(s, 2, 2, "from-skk takes IN and OUT"); }, nullptr, from_skk},
    {"to-wnn", 0, nullptr,
     "mydict.add to a Wnn text dictionary for atod (EUC-JP): one entry line a (reading, form) pair",
     to_wnn_options, [](const Settings& s) { check_file_count(s, 2, 2, "to-wnn takes IN and OUT"); }, nullptr,
     to_wnn},
    {"to-skk", 0, nullptr, "mydict.add to an SKK dictionary (okuri-nasi entries)", converter_options,
     [](const Settings& s) { check_file_count(s, 2, 2, "to-skk takes IN and OUT"); }, nullptr, to_skk},
    {"to-mozc", 0, nullptr, "mydict.add to Mozc's import text (UTF-8)", input_method_options,
     [](const Settings& s) { check_file_count(s, 2, 2, "to-mozc takes IN and OUT"); }, nullptr, to_mozc},
    {"to-mozc-db", 0, nullptr, "mydict.add to Mozc's user_dictionary.db", input_method_options,
     [](const Settings& s) { check_file_count(s, 2, 2, "to-mozc-db takes IN and OUT"); }, nullptr, to_mozc_db},
    {"to-anthy", 0, nullptr, "mydict.add to anthy-dic-tool's text (UTF-8; give it to anthy-dic-tool --utf8 --append)",
     input_method_options, [](const Settings& s) { check_file_count(s, 2, 2, "to-anthy takes IN and OUT"); }, nullptr,
     to_anthy},
    {"sort", 0, nullptr,
     "wnndict sorted by reading as razerara reads it (katakana as hiragana, 20 bytes), the forms of one reading "
     "merged; every line razerara reads is taken",
     converter_options, [](const Settings& s) { check_file_count(s, 2, 2, "sort takes IN and OUT"); }, nullptr,
     sort_wnndict},
    {"check", 0, nullptr,
     "says \"sorted\" when razerara takes the file, or names the line where it refuses it (the error first); odd "
     "lines are warnings, each kind once with its count",
     check_options, [](const Settings& s) { check_file_count(s, 1, 1, "check takes IN"); }, nullptr, check_wnndict},
};

const Program kProgram = {
    kName,
    "Converts between wnndict (razerara's Wnn dictionary) and the text dictionaries of Wnn and SKK, sorts wnndict "
    "as razerara reads it, and checks it.",
    "IN is EUC-JP, or UTF-8 (made EUC-JP; UTF-16 is refused). OUT is EUC-JP,\n"
    "or UTF-8 with --utf8 or when IN was; to-wnn writes EUC-JP, as atod reads.\n"
    "IN may be a pipe or a device; OUT may be - for standard output, and a\n"
    "device or pipe is written directly.",
    nullptr,
    &kCommands};

}  // namespace

int main(int argc, char** argv) {
  on_fatal_signal(discard_replacements_on_signal);  // an interrupted run leaves the old files
  install_signal_handlers();
  run_ends_process();
  Console con;
  return run_program(kProgram, argc, argv, con);
}
