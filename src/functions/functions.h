// The seven functions of razerara, each deriving one side file, with the
// options of each and the questions the menu asks for them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/dict/dictionary.h"
#include "src/sys/console.h"
#include "src/sys/files.h"

// Key m: the hiragana entries whose headword wnndict lacks under that
// reading, as "reading /headword/" lines of mydict.add.
struct AdditionOptions {
  std::string wnndict = "wnndict";
  OutputName output = "mydict.add";
  // The merge's trace lines on the console: the merge then goes from entry
  // to entry on the calling thread, with the same output as the merge
  // shared among the cores.
  bool trace = false;
  // Whole readings compared (katakana still as hiragana), not their first
  // 20 bytes: exactly the hiragana entries whose (reading, headword) pair
  // wnndict lacks, in the order of the kana run; wnndict's order does not
  // matter then.
  bool full_readings = false;
  InputEncoding encoding = InputEncoding::EucJpOnly;  // of wnndict; the output is UTF-8 when it is
};
void missing_from_wnn(const Dictionary& d, const AdditionOptions& options, Console& con);

// Key p: the print listing of the entries in English (alpha) or kana order.
struct ListingOptions {
  bool alpha = true;  // alpha order, else kana order
  bool tabs = false;  // tabs between the parts of a line
  std::string file = "nomik.prn";  // as the console names it
};
// The menu's questions; nothing when the order answer is neither 0 nor 1.
std::optional<ListingOptions> ask_listing_options(Console& con);
// Opens the listing's file; the menu opens it before it asks.
void open_listing(OutFile& out, const OutputName& name = "nomik.prn");
void print_listing(const Dictionary& d, const ListingOptions& options, OutFile& out, Console& con);

// Key s: the headword lines in index order, split into numbered files.
struct SortOptions {
  long lines_per_file = 0;        // 1 .. 2147483647
  std::string prefix = "nomik";   // files prefix1.srt, prefix2.srt, ...; "-": all to standard output
  bool utf8 = false;
};
// The menu's introduction and question; a failure at the end of input.
long ask_lines_per_file(Console& con);
void sorted_files(const Dictionary& d, const SortOptions& options, Console& con);

// Key d: neighbouring headword lines with the same headword and reading.
// The output of a UTF-8 dictionary read as it is (DictionaryFiles) is its
// own bytes: written as it is, not converted.
inline OutputName written_as_read(OutputName output, const Dictionary& d) {
  if (d.unconverted_utf8) output.utf8 = false;
  return output;
}

struct DuplicateOptions {
  OutputName output = "nomik.dup";
  bool line_numbers = false;  // the line number of each line in the parentheses, not its position
};
void duplicate_entries(const Dictionary& d, const DuplicateOptions& options, Console& con);

// Key h: entries that share a kana headword or reading.
struct DuplicateKanaOptions {
  OutputName output = "nomik.duh";
  bool line_numbers = false;
};
void duplicate_kana(const Dictionary& d, const DuplicateKanaOptions& options, Console& con);

// Key c: how often each two-byte character occurs, in JIS order.
struct CountOptions {
  std::string text = "nomik";
  OutputName output = "nomik.kjc";
  InputEncoding encoding = InputEncoding::EucJpOnly;  // the output is UTF-8 when the text is
};
void character_counts(const CountOptions& options, Console& con);

// Key k: every use of a character that wnndict does not hold.
struct MissingKanjiOptions {
  std::string text = "nomik";
  std::string wnndict = "wnndict";
  OutputName output = "nomik.knj";
  InputEncoding encoding = InputEncoding::EucJpOnly;  // of both; the output is UTF-8 when one is
};
void missing_kanji(const MissingKanjiOptions& options, Console& con);

// lookup: each dictionary line that holds a word (an index word equal to
// it, or with `prefix` beginning with it, by the key rule), once, in index
// order. Words are EUC-JP. False when nothing matched.
struct LookupOptions {
  std::vector<std::string> words;
  bool prefix = false;
  bool contains = false;   // every line that holds the word anywhere, found by a scan of the text
  bool highlight = false;  // on a terminal: the word marked as grep --color=auto marks it, control bytes shown
};
bool lookup(const Dictionary& d, const LookupOptions& options, OutFile& out);
// What lookup and the server find of one word (EUC-JP): the line, and the
// place and length of the matched word in it. A word in romaji is not
// turned into kana here; the callers look up both.
struct LookupMatch {
  uint32_t line_start, word_pos, word_len;
};
// In index order; a line may come more than once (a word it holds twice).
std::vector<LookupMatch> lookup_matches(const Dictionary& d, std::string_view word, bool prefix);
// In file order, a line once, at most `limit`.
std::vector<LookupMatch> lines_containing(const Dictionary& d, std::string_view word, size_t limit);

// check: the dictionary against the line grammar and the index against the
// dictionary; every finding on the error stream as "FILE:LINE:COLUMN:
// error: TEXT" (or JSON lines on standard output), then a summary line.
// Returns 1 when there was an error, else 0.
struct CheckOptions {
  bool text = true, index = true;  // what to check
  uint64_t max = 0;                // stop after this many findings; 0 for all
  bool json = false;
  std::string text_name = "nomik", index_name = "nomik.zri";
};
int check(const Dictionary& d, const CheckOptions& options, Console& con);
// The errors check finds in one line of EUC-JP text (without its newline)
// by the line grammar: the column of each (from 1) and what it says.
struct LineError {
  uint64_t column;
  std::string text;
};
std::vector<LineError> errors_of_line(std::string_view line);

// diff: two dictionaries compared as entries (key: the text before the
// first slash): the keys added, removed and changed, in NEW's order, with
// the glosses of a changed line; moved lines with `moves`; a summary alone
// with `stat`. Returns 1 when they differ, else 0 (lines that only moved
// are no difference).
struct DiffOptions {
  bool moves = false, stat = false, json = false;
};
int diff_dictionaries(const Dictionary& old_d, const Dictionary& new_d, const DiffOptions& options, OutFile& out);

// merge: each submitted line (EUC-JP text of a file named `submissions`)
// taken into the dictionary: already there, its new glosses added to its
// key's first line, or a new key put where the headword order puts it; a
// line with an error refused (nothing merged unless `skip_bad`). What
// became of each is written to `report`; the new dictionary and its index
// are written as one set (to `output` and output.zri, or in place), unless
// `dry_run`. Returns 0.
struct MergeOptions {
  std::string submissions;
  std::string text_name = "nomik", index_name = "nomik.zri";
  std::string output;  // "" for in place
  bool dry_run = false, skip_bad = false;
};
int merge_submissions(const Dictionary& d, const Dictionary& subs, const MergeOptions& options, OutFile& report,
                      Console& con);

// merge-file: BASE, OURS and THEIRS merged by entry into `out`: each key's
// lines from the side that changed them (both alike: either), two
// different changes of one key between conflict markers; OURS's order,
// THEIRS's new keys after the key before them there. Returns 1 when there
// was a conflict, else 0.
int merge_three(const Dictionary& base_d, const Dictionary& ours_d, const Dictionary& theirs_d, OutFile& out);

// export --to dictd: a dict protocol database, NAME.index and
// NAME.dict.dz: each line of the dictionary (in UTF-8) a definition, every
// word lookup finds in it (headword, reading, gloss words) a look-up word.
struct ExportOptions {
  std::string to = "dictd";      // dictd, mozc, mozc-db or anthy
  std::string output = "nomik";  // NAME for dictd, else the file
  std::string short_name = "nomik";
  std::string url = "nomik";
  std::string pos;      // the tag of a line without tags ("" for n)
  std::string pos_map;  // a file of rows over the built-in table, or ""
};
void export_dictd(const Dictionary& d, const ExportOptions& options, Console& con);
// export --to mozc|mozc-db|anthy: the entries with a kana reading (or a
// kana headword), each (reading, word, part of speech) once, as Mozc's
// import text, its user_dictionary.db or anthy-dic-tool's text; what is
// skipped is counted by reason on the console.
void export_for_input_method(const Dictionary& d, const ExportOptions& options, Console& con);

// serve: a local web page and JSON API over the dictionary and its index
// until interrupted; a changed file is loaded anew at the next request.
struct ServeOptions {
  DictionaryFiles files;
  std::string bind = "127.0.0.1";
  int port = 7880;  // 0: a free one
};
int serve(const ServeOptions& options, Console& con);
// A request of /api/lookup, parsed: what it asks, or what is wrong with it.
struct ApiQuery {
  enum Mode { Exact, Prefix, Substring } mode = Exact;
  std::string word;  // UTF-8 (or EUC-JP bytes) as given
  size_t limit = 50, offset = 0;
  std::string error;
};
ApiQuery parse_api_query(const std::string& q, const std::string& mode, const std::string& limit,
                         const std::string& offset);
// The lines the query finds, a line once, at most `most`: exact and prefix
// through the index (a word in romaji also as its kana), substring by a
// scan of the text.
std::vector<LookupMatch> api_matches(const Dictionary& d, const ApiQuery& a, size_t most);
// The server's answers, apart from the network, for the server and the
// fuzz target: a status, a body, its type. `lines` are d's (EntryLines).
struct Answer {
  int status;
  std::string body;
  const char* type;
};
extern const char* const kJson;
extern const char* const kHtml;
Answer api_lookup_answer(const Dictionary& d, const class EntryLines& lines, const ApiQuery& a);
Answer entry_answer(const Dictionary& d, const class EntryLines& lines, const std::string& number);
std::string error_json(const std::string& what);
std::string error_page(const std::string& what);
// The review lists as their commands make them (duplicates and
// duplicate-kana with line numbers, a pair of lines a duplicate; check's
// findings of the text), and a page of one side by side.
std::vector<std::string> review_lines(const Dictionary& d, const std::string& which);
Answer review_json(const std::string& which, const std::vector<std::string>& found);
Answer review_answer(const class EntryLines& lines, const std::string& which,
                     const std::vector<std::string>& found, const std::string& page_asked);
