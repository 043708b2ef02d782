// export: the dictionary for the programs people look words up and type
// with: a dict protocol database (dictd), every headword, reading and gloss
// word a look-up word of its line; the words of Mozc and Anthy.
#include <cstring>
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
#include "src/sys/messages.h"
#include "src/sys/utf8_writer.h"

namespace {

// The dictionary's lines in UTF-8, each with its newline, after a head of
// other text, and where each line of the image begins in them: converted a
// part of the text per core.
struct Utf8Lines {
  std::string text;
  std::vector<uint32_t> image_start;  // of each line, in the image
  std::vector<uint64_t> start;        // of each line, in `text`
};

Utf8Lines utf8_lines(const Dictionary& d, std::string_view head) {
  const std::vector<uint32_t> bound = line_chunks(d.image, d.length);
  const unsigned n = unsigned(bound.size() - 1);
  std::vector<Utf8Lines> parts(n);
  const uint32_t end = d.length + 1;
  run_in_parallel(n, [&](unsigned t) {
    // The part converted at once; its lines found on both sides after.
    Utf8Lines& part = parts[t];
    const uint32_t from = bound[t], to = std::min(bound[t + 1], end);
    if (from >= to) return;
    part.text = utf8_text(std::string_view(d.chars() + from, to - from));
    if (part.text.empty() || part.text.back() != '\n') part.text += '\n';  // the last line, without its newline
    for (uint32_t at = from; at < to;) {
      part.image_start.push_back(at);
      at = uint32_t(static_cast<const uint8_t*>(memchr(d.image + at, '\n', size_t(end - at) + 1)) - d.image) + 1;
    }
    for (size_t at = 0; at < part.text.size(); at = part.text.find('\n', at) + 1) part.start.push_back(at);
  });
  // After `head`, which the data of a database begins with.
  Utf8Lines all;
  size_t size = head.size();
  for (const Utf8Lines& p : parts) size += p.text.size();
  all.text.reserve(size);
  all.text = head;
  for (Utf8Lines& p : parts) {
    const uint64_t base = all.text.size();
    all.text += p.text;
    all.image_start.insert(all.image_start.end(), p.image_start.begin(), p.image_start.end());
    for (uint64_t s : p.start) all.start.push_back(base + s);
  }
  return all;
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
    index[0].push_back({o.word, head.size(), o.text.size(), dictd::prefix_of(o.word)});
    head += o.text;
  }
  const Utf8Lines lines = utf8_lines(d, head);
  // Every indexed word of each line, as lookup finds it, its bytes kept in
  // a text of its part.
  EntryList entries = collect_entries(d.image, d.length, false);
  const unsigned parts = entries.size() < 65536 ? 1 : worker_count();
  std::vector<std::string> words(parts);
  index.resize(parts + 1);
  run_in_parallel(parts, [&](unsigned t) {
    const size_t from = entries.size() * t / parts, to = entries.size() * (t + 1) / parts;
    struct Found {
      uint64_t at, size, offset, length;
    };
    std::vector<Found> found;
    std::string& bytes = words[t];
    bytes.reserve((to - from) * 8);
    found.reserve(to - from);
    const euc_utf8::Tables& tables = euc_utf8::tables();
    size_t line = 0;
    for (size_t k = from; k < to; ++k) {
      const uint32_t pos = entries[k].pos;
      // Entries come in text order: the line moves on with them.
      if (k == from) {
        line = size_t(std::upper_bound(lines.image_start.begin(), lines.image_start.end(), pos) - lines.image_start.begin()) - 1;
      }
      while (line + 1 < lines.image_start.size() && lines.image_start[line + 1] <= pos) ++line;
      const size_t n = dictionary_line::lookup_word_length(d.image, pos);
      if (n == 0) continue;
      // The word in UTF-8, as the index holds it, at the end of the part's
      // bytes (taken back below if the line has it already).
      const size_t at = bytes.size();
      bytes.resize(at + 3 * n + 16);
      size_t taken = 0, replaced = 0;
      const size_t made = euc_utf8::to_utf8(tables, d.image + pos, n, true, reinterpret_cast<uint8_t*>(bytes.data() + at), taken, replaced);
      bytes.resize(at + made);
      dictd::make_index_word(bytes.data() + at, made);
      const std::string_view word = std::string_view(bytes).substr(at);
      const uint64_t offset = lines.start[line];
      const uint64_t length = (line + 1 < lines.start.size() ? lines.start[line + 1] : lines.text.size()) - lines.start[line];
      // A word twice in one line is one look-up word of it.
      bool again = false;
      for (size_t b = found.size(); b-- > 0 && found[b].offset == offset;) {
        again = again || std::string_view(bytes).substr(found[b].at, found[b].size) == word;
      }
      if (again) {
        bytes.resize(at);
        continue;
      }
      found.push_back({at, made, offset, length});
    }
    std::vector<dictd::IndexLine>& out = index[t + 1];
    out.reserve(found.size());
    for (const Found& f : found) {
      const std::string_view w = std::string_view(bytes).substr(f.at, f.size);
      out.push_back({w, f.offset, f.length, dictd::prefix_of(w)});
    }
  });
  entries = EntryList();  // its memory given back before the index's is taken
  size_t look_up_words = 0;
  for (size_t t = 1; t < index.size(); ++t) look_up_words += index[t].size();
  const std::vector<std::string> index_text = dictd::index_text(std::move(index));
  const std::string packed = dictd::dictzip(lines.text);
  OutFile out;
  if (!out.open(OutputName(name + ".index"), Mode::Binary)) fail_file("", name + ".index", "cannot create", errno);
  for (const std::string& piece : index_text) out.write_plain(piece.data(), piece.size());
  out.close();
  write_file_whole(name + ".dict.dz", packed);
  con.out(" " + std::to_string(look_up_words) + " look-up words of " + std::to_string(lines.start.size()) +
          " lines\n");
}

void export_for_input_method(const Dictionary& d, const ExportOptions& options, Console& con) {
  const bool anthy = options.to == "anthy";
  ime::PosTable table;
  if (!options.pos_map.empty()) table.read_map(text_of_file(options.pos_map), options.pos_map);
  const std::string pos = options.pos.empty() ? "n" : options.pos;
  if (!table.find(pos)) usage_error("--pos takes a tag of the table (n, vs, adj-na, v5k ...), not '" + pos + "'");
  const ime::Taken taken = ime::words_of(std::string_view(d.chars() + 1, d.length),
                                         anthy ? ime::Target::Anthy : ime::Target::Mozc, pos, table);
  std::string file;
  if (anthy) {
    file = ime::anthy_text(taken.words);
  } else if (options.to == "mozc-db") {
    file = ime::mozc_db(taken.words, options.short_name);
  } else {
    file = ime::mozc_text(taken.words);
  }
  write_file_whole(options.output, file);
  std::string said(" ");
  said += std::to_string(taken.words.size());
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
