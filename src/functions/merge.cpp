// merge: submitted lines taken into the dictionary by entry. Each line is
// already there, adds glosses to its key's first line, or is a new key put
// where the headword order puts it; the new dictionary and its index are
// written as one set, the index made from the old one.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "src/dict/entry_line.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_file.h"
#include "src/dict/index_words.h"
#include "src/dict/utf8_image.h"
#include "src/functions/entries.h"
#include "src/functions/functions.h"
#include "src/parallel/input.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/utf8_writer.h"

namespace {

// What became of one submitted line.
enum class Taken { Added, GlossesAdded, AlreadyThere, Refused };

struct Submitted {
  uint64_t line;
  std::string_view text;
  Taken taken = Taken::Added;
  std::string said;  // the glosses added, or the errors
};

// A key of the submissions, and what the dictionary and the run hold of it.
struct KeyState {
  std::vector<EntryRef> lines;              // the dictionary's lines with it
  std::vector<std::string> glosses;         // every gloss it has so far
  std::vector<std::string> appended;        // those added to its first line
  int added = -1;                           // its new line, among `added_lines`
};

// The dictionary's text with the edits put in: the old text between them
// copied from the file `fd` (when it is one) by the kernel, else written.
void write_with_edits(OutFile& out, int fd, const Dictionary& d, const std::vector<TextInsertion>& edits) {
  auto copy = [&](uint32_t from, uint32_t n) {
    if (fd >= 0) {
      out.copy_from(fd, from - 1, n, d.chars() + from);
    } else {
      out.write_plain(d.chars() + from, n);
    }
  };
  uint32_t from = 1;
  for (const TextInsertion& e : edits) {
    copy(from, e.at - from);
    out.write_plain(e.bytes.data(), e.bytes.size());
    from = e.at;
  }
  copy(from, d.length + 1 - from);
}

}  // namespace

int merge_submissions(const Dictionary& d, const Dictionary& subs, const MergeOptions& options, OutFile& report,
                      Console& con) {
  const std::string& sub_name = options.submissions;
  // Each submitted line, checked by the line grammar.
  std::vector<Submitted> submitted;
  uint64_t bad = 0;
  {
    const std::string_view all(subs.chars() + 1, subs.length);
    uint64_t n = 0;
    for (size_t at = 0; at < all.size();) {
      size_t nl = all.find('\n', at);
      if (nl == std::string_view::npos) nl = all.size();
      const std::string_view text = entry_line::text_of(all.substr(at, nl - at));
      ++n;
      at = nl + 1;
      if (text.find_first_not_of(" \t") == std::string_view::npos) continue;  // a blank line says nothing
      Submitted s{n, text, Taken::Added, ""};
      for (const LineError& e : errors_of_line(text)) {
        // Columns as the file counts them: a UTF-8 file's characters.
        const uint64_t column = subs.utf8 ? utf8_text(text.substr(0, e.column - 1)).size() + 1 : e.column;
        const std::string finding = sub_name + ":" + std::to_string(n) + ":" + std::to_string(column) + ": error: " + e.text;
        con.err(finding + "\n");
        s.taken = Taken::Refused;
        s.said += (s.said.empty() ? "" : "; ") + e.text;
      }
      bad += s.taken == Taken::Refused;
      submitted.push_back(std::move(s));
    }
  }
  if (bad > 0 && !options.skip_bad) {
    fail(sub_name + ": " + std::to_string(bad) + (bad == 1 ? " line" : " lines") +
         " with errors: nothing merged (--skip-bad merges the rest)");
  }

  // The dictionary's lines of the submitted keys, and its order.
  std::unordered_set<uint64_t> key_hashes;
  for (const Submitted& s : submitted) key_hashes.insert(text_hash(entry_line::key_of(s.text)));
  std::unordered_map<std::string_view, KeyState> keys;
  for (const Submitted& s : submitted) keys[entry_line::key_of(s.text)];
  const KeyedLines found = keyed_lines(d, key_hashes);
  auto text_at = [&](const EntryRef& r) { return std::string_view(d.chars() + r.pos, r.len); };
  for (const EntryRef& r : found.lines) {
    const auto k = keys.find(entry_line::key_of(text_at(r)));
    if (k == keys.end()) continue;
    k->second.lines.push_back(r);
    for (std::string_view g : entry_line::glosses_of(text_at(r))) k->second.glosses.emplace_back(g);
  }

  // Each line in turn: later lines see what earlier ones did.
  std::vector<std::string> added_lines;
  uint64_t counts[4] = {0, 0, 0, 0};
  for (Submitted& s : submitted) {
    if (s.taken == Taken::Refused) {
      ++counts[int(Taken::Refused)];
      continue;
    }
    KeyState& k = keys[entry_line::key_of(s.text)];
    std::vector<std::string> fresh;
    for (std::string_view g : entry_line::glosses_of(s.text)) {
      if (std::find(k.glosses.begin(), k.glosses.end(), g) == k.glosses.end() &&
          std::find(fresh.begin(), fresh.end(), g) == fresh.end()) {
        fresh.emplace_back(g);
      }
    }
    if (k.lines.empty() && k.added < 0) {
      s.taken = Taken::Added;
      k.added = int(added_lines.size());
      added_lines.emplace_back(s.text);
    } else if (fresh.empty()) {
      s.taken = Taken::AlreadyThere;
    } else {
      s.taken = Taken::GlossesAdded;
      for (const std::string& g : fresh) s.said += "/" + g;
      s.said += "/";
      if (k.lines.empty()) {
        std::string& line = added_lines[size_t(k.added)];
        if (line.empty() || line.back() != '/') line += '/';
        for (const std::string& g : fresh) line += g + "/";
      } else {
        k.appended.insert(k.appended.end(), fresh.begin(), fresh.end());
      }
    }
    k.glosses.insert(k.glosses.end(), fresh.begin(), fresh.end());
    ++counts[int(s.taken)];
  }

  // The insertions: glosses at the end of a key's first line, new lines
  // where the headword order puts them (after the lines of their headword),
  // or at the end of a dictionary that is not in that order.
  const uint64_t unsorted = found.first_out_of_order;
  if (unsorted && !added_lines.empty()) {
    con.err("razerara: note: " + options.text_name + " is not in headword order (line " + std::to_string(unsorted + 1) +
            "): the new entries go at its end\n");
  }
  const void* first_nl = memchr(d.image + 1, '\n', d.length + 1);
  const bool crlf = d.length > 0 && first_nl != d.image + 1 && static_cast<const uint8_t*>(first_nl)[-1] == '\r';
  const std::string eol = crlf ? "\r\n" : "\n";
  const bool ends_in_newline = d.length == 0 || d.image[d.length] == '\n';
  std::vector<TextInsertion> edits;
  for (auto& [key, k] : keys) {
    if (k.appended.empty()) continue;
    const EntryRef& first = k.lines[0];
    std::string bytes = first.len > 0 && d.image[first.pos + first.len - 1] == '/' ? "" : "/";
    for (const std::string& g : k.appended) bytes += g + "/";
    edits.push_back({first.pos + first.len, std::move(bytes)});
  }
  const uint32_t sorted_from =
      found.header ? uint32_t(static_cast<const uint8_t*>(first_nl) - d.image) + 1 : 1;  // after a header
  std::vector<std::pair<uint32_t, const std::string*>> placed;
  for (const std::string& line : added_lines) {
    const uint32_t at = unsorted ? d.length + 1 : first_line_after(d, sorted_from, entry_line::headword_of(line));
    placed.push_back({at, &line});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : entry_line::headword_of(*x.second) < entry_line::headword_of(*y.second);
  });
  for (const auto& [at, line] : placed) {
    // After a last line without its newline, the new line follows one.
    if (at == d.length + 1 && !ends_in_newline) {
      edits.push_back({at, "\n" + *line});
    } else {
      edits.push_back({at, *line + eol});
    }
  }
  std::stable_sort(edits.begin(), edits.end(), [](const TextInsertion& x, const TextInsertion& y) { return x.at < y.at; });
  // The report, a line for each submitted line, then the counts.
  for (const Submitted& s : submitted) {
    static const char* const kSaid[] = {"added", "glosses added", "already there", "refused"};
    std::string line = sub_name + ":" + std::to_string(s.line) + ": " + kSaid[int(s.taken)] + ": ";
    report.write(line);
    report.write(s.taken == Taken::GlossesAdded ? std::string(entry_line::key_of(s.text)) + " " + s.said : std::string(s.text));
    if (s.taken == Taken::Refused) report.write(" (" + s.said + ")");
    report.newline();
  }
  report.write(std::to_string(counts[0]) + " added, " + std::to_string(counts[1]) + " glosses added, " +
               std::to_string(counts[2]) + " already there, " + std::to_string(counts[3]) + " refused" +
               (options.dry_run ? " (dry run: nothing written)" : "") + "\n");
  if (options.dry_run) return 0;

  // The new dictionary, and its index: made from the old one for an EUC-JP
  // dictionary, built from the new text for a UTF-8 one (its positions are
  // the file's, not the image's).
  const std::string text_out = options.output.empty() ? options.text_name : options.output;
  const std::string index_out = options.output.empty() ? options.index_name : options.output + ".zri";
  OutFile out;
  OutputName text_name(text_out);
  text_name.replaces_input = true;
  if (!out.open(text_name, Mode::Binary)) fail_file("", text_out, "cannot create", errno);
  OutputName index_name(index_out);
  index_name.replaces_input = true;
  if (!d.utf8) {
    uint64_t length = d.length;
    for (const TextInsertion& e : edits) length += e.bytes.size();
    if (length > 0xFFFFFFF0ull) fail(message::dictionary_too_large);
    // The text between the edits copied from the file by the kernel on a
    // thread of its own, while the index is held whole and the new one
    // made on the cores.
    Input file;
    file.open(options.text_name);
    BesideThread copier([&] { write_with_edits(out, file.regular() ? file.fd() : -1, d, edits); });
    const bool all_words = index_holds_all_words(d);
    IndexWriter index(index_name, uint32_t(length));
    write_updated_index(index, d, edits, all_words);
    copier.join();
    out.close();
    index.close();
  } else {
    // The file's own bytes between the edits, the edits in UTF-8.
    std::string file;
    const std::string_view bytes = d.utf8->file_bytes();
    uint32_t from = 0;
    for (const TextInsertion& e : edits) {
      const uint32_t to = d.position_in_file(e.at) - 1;
      file.append(bytes.substr(from, to - from));
      file += utf8_text(e.bytes);
      from = to;
    }
    file.append(bytes.substr(from));
    out.write_plain(file.data(), file.size());
    const std::string index_bytes = build_index_file(file, index_holds_all_words(d), InputEncoding::Utf8);
    OutFile index;
    if (!index.open(index_name, Mode::Binary)) fail_file("", index_out, "cannot create", errno);
    index.write_plain(index_bytes.data(), index_bytes.size());
    out.close();
    index.close();
  }
  return 0;
}
