// The dictionary's words for the input methods: which entries they take
// (a kana reading, or a kana headword without one), the part of speech
// from the first gloss's tags ("(n)", "(vs)", "(v5k)" ...) by a built-in
// table, and the file formats of Mozc (its import text and its
// user_dictionary.db) and of Anthy (anthy-dic-tool's text).
#pragma once
#include <cstdint>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/memory.h"

namespace ime {

enum class Target { Mozc, Anthy };

// One row of the table: a tag and what each target calls it.
struct PartOfSpeech {
  const char* tag;          // "v5k"
  const char* mozc_name;    // "動詞カ行五段", UTF-8; null for none
  int mozc_pos;             // Mozc's PosType number
  const char* anthy;        // anthy-dic-tool's lines after the word's, "key = value\n" ...; null for none
  bool anthy_stem;          // Anthy takes the stem: the reading and the word without their last kana
};
const std::vector<PartOfSpeech>& parts_of_speech();
const PartOfSpeech* part_of_speech(std::string_view tag);

// The table a run uses: the built-in rows, and over them those of a map
// file (--pos-map), a line "TAG<TAB>MOZC<TAB>ANTHY[<TAB>stem]": MOZC a
// name of Mozc's parts of speech or "-", ANTHY anthy-dic-tool's lines
// after the word's, ";" between them ("品詞 = 名詞;な接続 = n;..."), or "-";
// "stem" when Anthy takes the stem. "#" begins a comment line.
class PosTable {
 public:
  PosTable();
  // The built-in rows alone, for the run: words point into their table.
  static const PosTable& built_in();
  // A line that is none of these ends the run, named NAME:LINE.
  void read_map(std::string_view text, const std::string& name);
  const PartOfSpeech* find(std::string_view tag) const;

 private:
  void add(const PartOfSpeech& row);
  std::deque<PartOfSpeech> rows_;   // stable places, for the words
  std::deque<std::string> texts_;   // what the rows read from a map say
  std::array<std::vector<uint32_t>, 128> by_first_;  // the rows of each first byte of a tag (its low 7 bits), in order
};

// A word for an input method: reading (hiragana) and word, in UTF-8, and
// its part of speech. Its bytes are held by the Taken it is of, as its line
// of Mozc's import text: "reading<TAB>word<TAB>Mozc's name\n".
struct Word {
  const char* line;
  uint32_t reading_size, word_size;
  const PartOfSpeech* pos;
  std::string_view reading() const { return {line, reading_size}; }
  std::string_view word() const { return {line + reading_size + 1, word_size}; }
};

// What became of the dictionary's lines, by reason.
struct Taken {
  // Each (reading, word, part of speech) once, in the text's order: the
  // words of each part of the text, part after part, held in `memory`
  // (none where they were written as they were made).
  std::vector<std::vector<Word>> words;
  uint64_t kept = 0;        // such words
  uint64_t folded = 0;      // entries that were such a word again
  std::map<std::string, uint64_t> skipped;  // reason -> lines
  std::vector<ZeroBlock> memory;  // the words' lines
  std::vector<std::string_view> lines;  // the words' lines, runs of them side by side in `memory`
  // Where the lines were written as they were made: the rest of the run's
  // memory (the table of keys, the chunks' words), which let_go() gives
  // back with `memory`.
  std::shared_ptr<void> workings;
  size_t count() const { return kept; }
};

// The words of EUC-JP dictionary text for a target. `fallback` is the tag
// of a line without tags (default "n"). Given `write`, the words' lines of
// Mozc's import text go to it on the calling thread, runs of them side by
// side, in the text's order, as soon as they are known: while
// the cores are still at the text after them (`lines` then stays empty).
using LinesOut = std::function<void(const std::vector<std::string_view>&)>;
Taken words_of(std::string_view euc_text, Target target, std::string_view fallback = "n",
               const PosTable& table = PosTable::built_in(), const LinesOut& write = nullptr);

// The words of (reading, form) pairs in EUC-JP, as a mydict.add holds
// them, all of the part of speech `tag`.
Taken words_of_pairs(const std::vector<std::pair<std::string, std::string>>& pairs, Target target, std::string_view tag,
                     const PosTable& table = PosTable::built_in());

// The files: Mozc's import text is the words' lines; its
// user_dictionary.db (a protobuf UserDictionaryStorage of one dictionary
// named `name`), anthy-dic-tool's text.
// Each is made in pieces, one for each part of the words, on the cores.
struct Pieces {
  std::vector<std::string> parts;
  std::string joined() const;
  std::vector<std::string_view> views() const;
};
Pieces mozc_db(const Taken& taken, std::string_view name);
Pieces anthy_text(const Taken& taken);

// Lets go of the words' memory on the cores, before they go. Where the
// lines were written as they were made (a few blocks used again and
// again), it is left to the end of a command line's process (memory.h),
// which takes it back at once; words kept for a file written after them
// fill many pages, which the process's end would give back one by one.
void let_go(Taken& taken);

// Mozc's import text of EUC-JP dictionary text, written to `output` (as
// write_words writes it) while the cores make it; what became of the lines.
Taken write_mozc_text(std::string_view euc_text, std::string_view fallback, const PosTable& table, const std::string& output);

enum class Format { MozcText, MozcDb, AnthyText };
// Creates or replaces `output` with the words in the format (`name`: the
// database's dictionary's).
void write_words(const Taken& taken, Format format, std::string_view name, const std::string& output);

}  // namespace ime
