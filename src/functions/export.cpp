// export: the dictionary for the programs people look words up and type
// with: a dict protocol database (dictd), every headword, reading and gloss
// word a look-up word of its line; the words of Mozc and Anthy.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/dictd_database.h"
#include "src/dict/dictionary_line.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_words.h"
#include "src/dict/ime_words.h"
#include "src/parallel/input.h"
#include "src/functions/functions.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/euc_utf8.h"
#include "src/sys/memory.h"
#include "src/sys/messages.h"
#include "src/sys/utf8_writer.h"

namespace {

// A part of the dictionary's lines as the database holds them: in UTF-8,
// each with its newline, and the look-up words of each line, made on a
// core of its own.
struct DictdPart {
  std::unique_ptr<char[]> text;
  size_t size = 0;
  size_t lines = 0;
  std::vector<dictd::IndexLine> words;  // offsets in `text`
  ByteBlocks word_bytes;
};

void make_dictd_part(const Dictionary& d, uint32_t from, uint32_t to, DictdPart& part) {
  const euc_utf8::Tables& tables = euc_utf8::tables();
  const uint8_t* const img = d.image;
  // The part converted at once (its room is only touched where written).
  part.text.reset(new char[size_t(to - from) * 3 + 16]);
  size_t taken = 0, replaced = 0;
  part.size = euc_utf8::to_utf8(tables, img + from, to - from, true, reinterpret_cast<uint8_t*>(part.text.get()), taken, replaced);
  if (part.size == 0 || part.text[part.size - 1] != '\n') part.text[part.size++] = '\n';  // the last line, without its newline
  part.words.reserve((to - from) / 4);
  // Every indexed word of each line, as lookup finds it: its line in the
  // image and in the UTF-8 text go on together.
  size_t line_at = 0;
  const uint32_t end = d.length + 1;
  for (uint32_t s = from; s < to;) {
    const uint32_t e = uint32_t(static_cast<const uint8_t*>(memchr(img + s, '\n', size_t(end - s) + 1)) - img);
    const char* const nl = static_cast<const char*>(memchr(part.text.get() + line_at, '\n', part.size - line_at));
    const size_t next_line = nl ? size_t(nl - part.text.get()) + 1 : part.size;
    const size_t first = part.words.size();
    dictionary_line::for_each_indexed_word(img, s, e, false, [&](uint32_t pos) {
      const size_t n = dictionary_line::lookup_word_length(img, pos);
      if (n == 0) return;
      char* const room = part.word_bytes.room(3 * n + 16);
      size_t used = 0, bad = 0;
      const size_t made = euc_utf8::to_utf8(tables, img + pos, n, true, reinterpret_cast<uint8_t*>(room), used, bad);
      dictd::make_index_word(room, made);
      // A word twice in one line is one look-up word of it.
      const std::string_view word(room, made);
      for (size_t k = first; k < part.words.size(); ++k) {
        if (std::string_view(part.words[k].word, part.words[k].size) == word) return;
      }
      part.words.push_back({room, uint32_t(made), uint32_t(next_line - line_at), line_at});
      part.word_bytes.take(made);
    });
    line_at = next_line;
    ++part.lines;
    s = e + 1;
  }
}

}  // namespace

void export_dictd(const Dictionary& d, const ExportOptions& options, Console& con) {
  const std::string& name = options.output;
  con.out("\n Exporting " + d.text_name + " to " + name + ".index and " + name + ".dict.dz\n");
  con.flush();
  // The database's own entries first, as dictfmt writes them.
  struct Own {
    const char* word;
    std::string text;
  };
  const std::vector<Own> own = {
      {"00-database-allchars", "\n"},
      {"00-database-info", "The dictionary " + d.text_name + ", exported by razerara.\n"},
      {"00-database-short", "00-database-short\n     " + options.short_name + "\n"},
      {"00-database-url", options.url + "\n"},
      {"00-database-utf8", "\n"},
  };
  std::string head;
  std::vector<std::vector<dictd::IndexLine>> index(1);
  for (const Own& o : own) {
    index[0].push_back({o.word, uint32_t(strlen(o.word)), uint32_t(o.text.size()), head.size()});
    head += o.text;
  }
  // The lines and their look-up words, a part of the text per core.
  const std::vector<uint32_t> bound = line_chunks(d.image, d.length);
  const unsigned n = unsigned(bound.size() - 1);
  std::vector<DictdPart> parts(n);
  run_in_parallel(n, [&](unsigned t) {
    const uint32_t from = bound[t], to = std::min(bound[t + 1], d.length + 1);
    if (from < to) make_dictd_part(d, from, to, parts[t]);
  });
  std::vector<std::string_view> text{head};
  std::vector<uint64_t> base{0};
  size_t look_up_words = 0, lines = 0;
  uint64_t size = head.size();
  for (DictdPart& p : parts) {
    text.emplace_back(p.text.get(), p.size);
    base.push_back(size);
    size += p.size;
    lines += p.lines;
    look_up_words += p.words.size();
    index.push_back(std::move(p.words));
  }
  const std::vector<std::string> index_text = dictd::index_text(std::move(index), base);
  // The index written while the data is compressed.
  BesideThread index_writer([&] { write_file_whole(name + ".index", std::vector<std::string_view>(index_text.begin(), index_text.end())); });
  const std::vector<std::string> packed = dictd::dictzip(text);
  index_writer.join();
  write_file_whole(name + ".dict.dz", std::vector<std::string_view>(packed.begin(), packed.end()));
  std::string said(" ");
  said += std::to_string(look_up_words);
  said += " look-up words of ";
  said += std::to_string(lines);
  said += " lines\n";
  con.out(said);
}

void export_for_input_method(const Dictionary& d, const ExportOptions& options, Console& con) {
  const bool anthy = options.to == "anthy";
  ime::PosTable table;
  if (!options.pos_map.empty()) table.read_map(text_of_file(options.pos_map), options.pos_map);
  const std::string pos = options.pos.empty() ? "n" : options.pos;
  if (!table.find(pos)) usage_error("--pos takes a tag of the table (n, vs, adj-na, v5k ...), not '" + pos + "'");
  const std::string_view text(d.chars() + 1, d.length);
  ime::Taken taken;
  if (options.to == "mozc") {
    taken = ime::write_mozc_text(text, pos, table, options.output);  // written as it is made
  } else {
    taken = ime::words_of(text, anthy ? ime::Target::Anthy : ime::Target::Mozc, pos, table);
    ime::write_words(taken, anthy ? ime::Format::AnthyText : ime::Format::MozcDb, options.short_name, options.output);
  }
  ime::let_go(taken);  // written: its memory is let go of on the cores, not freed on one
  std::string said(" ");
  said += std::to_string(taken.count());
  said += " words to ";
  said += options.output;
  if (taken.folded) {
    said += "; ";
    said += std::to_string(taken.folded);
    said += taken.folded == 1 ? " entry" : " entries";
    said += " the same word again, folded";
  }
  said += '\n';
  for (const auto& [why, n] : taken.skipped) {
    said += ' ';
    said += std::to_string(n);
    said += " skipped: ";
    said += why;
    said += '\n';
  }
  con.out(said);
}
