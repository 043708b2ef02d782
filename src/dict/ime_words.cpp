// The input methods' words of a dictionary, and their files.
#include "src/dict/ime_words.h"

#include <algorithm>
#include <cstring>

#include "src/dict/dictionary_line.h"
#include "src/dict/entry_line.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/euc_utf8.h"
#include "src/sys/memory.h"
#include "src/sys/out_file.h"
#include "src/sys/text_hash.h"

namespace ime {

namespace {

constexpr const char* kNoun =
    "品詞 = 名詞\nな接続 = n\nさ接続 = n\nする接続 = n\n語幹のみで文節 = y\n格助詞接続 = y\n";
constexpr const char* kSuruNoun =
    "品詞 = 名詞\nな接続 = n\nさ接続 = n\nする接続 = y\n語幹のみで文節 = y\n格助詞接続 = y\n";
constexpr const char* kNaNoun =
    "品詞 = 名詞\nな接続 = y\nさ接続 = n\nする接続 = n\n語幹のみで文節 = y\n格助詞接続 = y\n";

const std::vector<PartOfSpeech> kTable = {
    {"n", "名詞", 1, kNoun, false},
    {"n-pr", "固有名詞", 4, kNoun, false},
    {"vs", "名詞サ変", 10, kSuruNoun, false},
    {"adj-na", "名詞形動", 11, kNaNoun, false},
    {"adv", "副詞", 16, "品詞 = 副詞\nと接続 = n\nたる接続 = n\n", false},
    {"v5u", "動詞ワ行五段", 25, "品詞 = 動詞\n活用 = ワ行五段\n連用形の名詞化 = n\n", true},
    {"v5k", "動詞カ行五段", 26, "品詞 = 動詞\n活用 = カ行五段\n連用形の名詞化 = n\n", true},
    {"v5s", "動詞サ行五段", 27, "品詞 = 動詞\n活用 = サ行五段\n連用形の名詞化 = n\n", true},
    {"v5t", "動詞タ行五段", 28, "品詞 = 動詞\n活用 = タ行五段\n連用形の名詞化 = n\n", true},
    {"v5n", "動詞ナ行五段", 29, "品詞 = 動詞\n活用 = ナ行五段\n連用形の名詞化 = n\n", true},
    {"v5m", "動詞マ行五段", 30, "品詞 = 動詞\n活用 = マ行五段\n連用形の名詞化 = n\n", true},
    {"v5r", "動詞ラ行五段", 31, "品詞 = 動詞\n活用 = ラ行五段\n連用形の名詞化 = n\n", true},
    {"v5g", "動詞ガ行五段", 32, "品詞 = 動詞\n活用 = ガ行五段\n連用形の名詞化 = n\n", true},
    {"v5b", "動詞バ行五段", 33, "品詞 = 動詞\n活用 = バ行五段\n連用形の名詞化 = n\n", true},
    {"v1", "動詞一段", 35, nullptr, false},  // Anthy has no ichidan verbs
    {"adj-i", "形容詞", 40, "品詞 = 形容詞\n", true},
};

// The stem of an EUC-JP text: without its last character.
std::string_view without_last(std::string_view s) {
  if (s.size() >= 2 && uint8_t(s[s.size() - 1]) >= 0xA1 && uint8_t(s[s.size() - 2]) >= 0xA1) return s.substr(0, s.size() - 2);
  return s.substr(0, s.size() ? s.size() - 1 : 0);
}

void put_varint(std::string& s, uint64_t v) {
  while (v >= 0x80) {
    s += char(v | 0x80);
    v >>= 7;
  }
  s += char(v);
}
void put_bytes(std::string& s, unsigned field, std::string_view b) {
  put_varint(s, uint64_t(field) << 3 | 2);
  put_varint(s, b.size());
  s.append(b);
}
void put_number(std::string& s, unsigned field, uint64_t v) {
  put_varint(s, uint64_t(field) << 3);
  put_varint(s, v);
}

}  // namespace

// Mozc's parts of speech, in the order of their numbers from 1.
constexpr const char* kMozcNames[] = {
    "名詞", "短縮よみ", "サジェストのみ", "固有名詞", "人名", "姓", "名", "組織", "地名", "名詞サ変", "名詞形動", "数",
    "アルファベット", "記号", "顔文字", "副詞", "連体詞", "接続詞", "感動詞", "接頭語", "助数詞", "接尾一般", "接尾人名",
    "接尾地名", "動詞ワ行五段", "動詞カ行五段", "動詞サ行五段", "動詞タ行五段", "動詞ナ行五段", "動詞マ行五段",
    "動詞ラ行五段", "動詞ガ行五段", "動詞バ行五段", "動詞ハ行四段", "動詞一段", "動詞カ変", "動詞サ変", "動詞ザ変",
    "動詞ラ変", "形容詞", "終助詞", "句読点", "独立語", "抑制単語"};

const std::vector<PartOfSpeech>& parts_of_speech() { return kTable; }

PosTable::PosTable() : rows_(kTable.begin(), kTable.end()) {}

const PosTable& PosTable::built_in() {
  static const PosTable table;
  return table;
}

const PartOfSpeech* PosTable::find(std::string_view tag) const {
  for (auto r = rows_.rbegin(); r != rows_.rend(); ++r) {
    // The map's rows come after the built-in ones.
    size_t k = 0;
    while (k < tag.size() && r->tag[k] != 0 && r->tag[k] == tag[k]) ++k;
    if (k == tag.size() && r->tag[k] == 0) return &*r;
  }
  return nullptr;
}

void PosTable::read_map(std::string_view text, const std::string& name) {
  uint64_t n = 0;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    ++n;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string_view> f;
    for (size_t from = 0;;) {
      const size_t tab = line.find('\t', from);
      f.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    const std::string where = name + ":" + std::to_string(n) + ": ";
    if (f.size() < 3 || f.size() > 4 || f[0].empty() || (f.size() == 4 && f[3] != "stem")) {
      fail(where + "a row is TAG<TAB>MOZC<TAB>ANTHY[<TAB>stem]");
    }
    PartOfSpeech row{nullptr, nullptr, 0, nullptr, f.size() == 4};
    row.tag = texts_.emplace_back(f[0]).c_str();
    if (f[1] != "-") {
      const auto m = std::find_if(std::begin(kMozcNames), std::end(kMozcNames), [&](const char* x) { return f[1] == x; });
      if (m == std::end(kMozcNames)) fail(where + "'" + std::string(f[1]) + "' is no part of speech of Mozc");
      row.mozc_name = *m;
      row.mozc_pos = int(m - std::begin(kMozcNames)) + 1;
    }
    if (f[2] != "-") {
      std::string lines;
      for (size_t from = 0;;) {
        const size_t semi = f[2].find(';', from);
        lines += f[2].substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from);
        lines += '\n';
        if (semi == std::string_view::npos) break;
        from = semi + 1;
      }
      row.anthy = texts_.emplace_back(lines).c_str();
    }
    rows_.push_back(row);
  }
}

const PartOfSpeech* part_of_speech(std::string_view tag) {
  for (const PartOfSpeech& p : kTable) {
    if (tag == p.tag) return &p;
  }
  return nullptr;
}

namespace {

// The words of a part of the text, in its order, not yet folded.
struct PartWords {
  std::vector<Word> words;
  std::vector<uint64_t> hashes;
  ByteBlocks bytes;
  uint64_t no_reading = 0, reading_not_kana = 0, no_stem = 0;
  std::map<std::string, uint64_t, std::less<>> no_part_of_speech;  // by the tag
};

constexpr const char* kNoReading = "no reading, and the headword is not kana";
constexpr const char* kReadingNotKana = "a reading that is not kana";
constexpr const char* kNoStem = "a word and reading that end in different kana, for a stem";

// The hiragana of an EUC-JP reading into h (katakana made hiragana); false
// when it holds anything else (ヴ, ヵ and ヶ have no hiragana here).
bool hiragana_into(std::string_view r, std::string& h) {
  if (r.empty() || r.size() % 2) return false;
  h.resize(r.size());
  for (size_t i = 0; i < r.size(); i += 2) {
    const uint8_t a = uint8_t(r[i]), b = uint8_t(r[i + 1]);
    if ((a == 0xA4 || a == 0xA5) && b >= 0xA1 && b <= 0xF3) {
      h[i] = char(0xA4);
    } else if (a == 0xA1 && b == 0xBC) {  // ー
      h[i] = char(a);
    } else {
      return false;
    }
    h[i + 1] = char(b);
  }
  return true;
}

bool is_noun(const PartOfSpeech* p) { return p->tag[0] == 'n' && p->tag[1] == 0; }

void words_of_part(std::string_view text, Target target, std::string_view fallback, const PosTable& table, PartWords& part) {
  const euc_utf8::Tables& tables = euc_utf8::tables();
  std::string reading, last;
  // The part of speech of a line without tags, looked up once.
  const PartOfSpeech* const fallback_row = table.find(fallback);
  const bool fallback_taken =
      fallback_row && (target == Target::Mozc ? fallback_row->mozc_name != nullptr : fallback_row->anthy != nullptr);
  part.bytes = ByteBlocks(std::max<size_t>(text.size() / 2, size_t(1) << 20));
  part.words.reserve(text.size() / 32);
  for (size_t at = 0; at < text.size();) {
    const char* nlp = static_cast<const char*>(memchr(text.data() + at, '\n', text.size() - at));
    const size_t nl = nlp ? size_t(nlp - text.data()) : text.size();
    std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t slash = line.find(dictionary_line::kGlossMark);
    if (slash == std::string_view::npos) continue;  // no entry
    const std::string_view key = line.substr(0, slash);
    const std::string_view head = entry_line::headword_of(key);
    const size_t open = key.find(dictionary_line::kReadingOpen);
    const size_t close = open == std::string_view::npos ? open : key.find(dictionary_line::kReadingClose, open);
    const std::string_view reading_text =
        open == std::string_view::npos ? head : key.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    if (head.empty() || !hiragana_into(reading_text, reading)) {
      ++(open == std::string_view::npos ? part.no_reading : part.reading_not_kana);
      continue;
    }
    // The tags of the first gloss, "(n,vs) ...": the first the target has
    // that says more than a noun, else the noun.
    const PartOfSpeech* pos = nullptr;
    std::string_view unknown;
    auto consider = [&](std::string_view t) {
      const PartOfSpeech* p = table.find(t);
      if (p && (target == Target::Mozc ? p->mozc_name != nullptr : p->anthy != nullptr)) {
        if (!pos || is_noun(pos)) pos = p;
        return !is_noun(pos);  // enough
      }
      if (unknown.empty()) unknown = t;
      return false;
    };
    const std::string_view gloss = line.substr(slash + 1);
    bool tagged = false;
    if (!gloss.empty() && gloss[0] == '(' && gloss.find(')') < gloss.find(dictionary_line::kGlossMark)) {
      std::string_view inside = gloss.substr(1, gloss.find(')') - 1);
      while (!inside.empty()) {
        const size_t comma = inside.find(',');
        tagged = true;
        if (consider(inside.substr(0, comma))) break;
        inside = comma == std::string_view::npos ? std::string_view() : inside.substr(comma + 1);
      }
    }
    if (!tagged) {
      if (fallback_taken) {
        pos = fallback_row;
      } else {
        unknown = fallback;
      }
    }
    if (!pos) {
      const auto known = part.no_part_of_speech.find(unknown);
      if (known == part.no_part_of_speech.end()) {
        part.no_part_of_speech.emplace(std::string(unknown), 1);
      } else {
        ++known->second;
      }
      continue;
    }
    std::string_view word = head, read = reading;
    if (target == Target::Anthy && pos->anthy_stem) {
      // Anthy takes the stem: word and reading end in the same kana.
      if (head.size() < 2 || reading.size() < 4 || !hiragana_into(head.substr(head.size() - 2), last) ||
          last != read.substr(read.size() - 2)) {
        ++part.no_stem;
        continue;
      }
      word = without_last(head);
      read = without_last(read);
    }
    // The word's line of Mozc's import text, in UTF-8.
    const std::string_view name = pos->mozc_name ? pos->mozc_name : "";
    const size_t need = 3 * (read.size() + word.size()) + 2 * 16 + name.size() + 3;
    char* const room = part.bytes.room(need);
    size_t taken = 0, replaced = 0;
    char* o = room;
    o += euc_utf8::to_utf8(tables, reinterpret_cast<const uint8_t*>(read.data()), read.size(), true, reinterpret_cast<uint8_t*>(o), taken, replaced);
    const std::string_view utf8_reading(room, size_t(o - room));
    *o++ = '\t';
    char* const word_at = o;
    o += euc_utf8::to_utf8(tables, reinterpret_cast<const uint8_t*>(word.data()), word.size(), true, reinterpret_cast<uint8_t*>(o), taken, replaced);
    const std::string_view utf8_word(word_at, size_t(o - word_at));
    *o++ = '\t';
    memcpy(o, name.data(), name.size());
    o += name.size();
    *o++ = '\n';
    part.words.push_back(Word{utf8_reading, utf8_word, pos});
    // Of the reading, the tab and the word, and the part of speech.
    part.hashes.push_back(text_hash(std::string_view(room, size_t(word_at - room) + utf8_word.size())) ^
                          uint64_t(reinterpret_cast<uintptr_t>(pos)) * 0xC4CEB9FE1A85EC53ull);
    part.bytes.take(size_t(o - room));
  }
}

// Where a word's line of Mozc's import text ends.
const char* line_end(const Word& w) {
  const char* tab = w.word.data() + w.word.size();
  return static_cast<const char*>(memchr(tab + 1, '\n', 64)) + 1;  // a name is short
}

}  // namespace

Taken words_of(std::string_view text, Target target, std::string_view fallback, const PosTable& table) {
  // Parts of the text at line starts, one for each core.
  const unsigned n = text.size() < (1u << 20) ? 1 : worker_count();
  std::vector<size_t> bound(n + 1, text.size());
  bound[0] = 0;
  for (unsigned t = 1; t < n; ++t) {
    const size_t guess = std::max(bound[t - 1], text.size() * t / n);
    const size_t nl = text.find('\n', guess);
    bound[t] = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  std::vector<PartWords> parts(n);
  // Each part's words by share: share s takes the words whose hash falls
  // in its s-th of the range.
  auto share_of = [n](uint64_t h) { return unsigned((unsigned __int128)h * n >> 64); };
  std::vector<std::vector<std::vector<uint32_t>>> by_share(n, std::vector<std::vector<uint32_t>>(n));
  run_in_parallel(n, [&](unsigned t) {
    words_of_part(text.substr(bound[t], bound[t + 1] - bound[t]), target, fallback, table, parts[t]);
    const std::vector<uint64_t>& hashes = parts[t].hashes;
    for (size_t k = 0; k < hashes.size(); ++k) by_share[t][share_of(hashes[k])].push_back(uint32_t(k));
  });
  // Each (reading, word, part of speech) once, where it first stands: the
  // words shared among the cores by their hash, each core marking in its
  // share those that stood before (the words of one hash in file order).
  std::vector<std::vector<uint8_t>> keep(n);
  for (unsigned t = 0; t < n; ++t) keep[t].assign(parts[t].words.size(), 1);
  run_in_parallel(n, [&](unsigned s) {
    // An open table of the share's words so far: the high half of a word's
    // hash and its number among them + 1 (0 for an empty slot); words of
    // one hash that differ stand side by side.
    size_t mine = 0;
    for (unsigned t = 0; t < n; ++t) mine += by_share[t][s].size();
    size_t size = 64;
    while (size < 2 * mine + 1) size *= 2;  // never full
    std::vector<uint64_t> slots(size, 0);
    std::vector<const Word*> seen;
    seen.reserve(mine);
    for (unsigned t = 0; t < n; ++t) {
      const std::vector<Word>& words = parts[t].words;
      for (const uint32_t k : by_share[t][s]) {
        const uint64_t h = parts[t].hashes[k];
        const uint64_t tag = h & ~uint64_t(0xFFFFFFFF);
        const Word& w = words[k];
        for (size_t at = h & (size - 1);; at = (at + 1) & (size - 1)) {
          const uint64_t slot = slots[at];
          if (slot == 0) {
            seen.push_back(&w);
            slots[at] = tag | seen.size();
            break;
          }
          if ((slot & ~uint64_t(0xFFFFFFFF)) != tag) continue;
          const Word& x = *seen[uint32_t(slot) - 1];
          if (x.pos == w.pos && x.reading == w.reading && x.word == w.word) {
            keep[t][k] = 0;
            break;
          }
        }
      }
    }
  });
  Taken taken;
  uint64_t no_reading = 0, reading_not_kana = 0, no_stem = 0;
  const char* const target_name = target == Target::Mozc ? "Mozc" : "Anthy";
  for (unsigned t = 0; t < n; ++t) {
    PartWords& p = parts[t];
    no_reading += p.no_reading;
    reading_not_kana += p.reading_not_kana;
    no_stem += p.no_stem;
    for (const auto& [tag, count] : p.no_part_of_speech) {
      taken.skipped["no part of speech of " + std::string(target_name) + " for (" + tag + ")"] += count;
    }
    size_t kept = 0;
    for (uint8_t k : keep[t]) kept += k;
    taken.folded += p.words.size() - kept;
  }
  if (no_reading) taken.skipped[kNoReading] += no_reading;
  if (reading_not_kana) taken.skipped[kReadingNotKana] += reading_not_kana;
  if (no_stem) taken.skipped[kNoStem] += no_stem;
  // Each part's words kept, in place, and the runs of their lines.
  std::vector<std::vector<std::string_view>> runs(n);
  run_in_parallel(n, [&](unsigned t) {
    std::vector<Word>& words = parts[t].words;
    size_t at = 0;
    const char* from = nullptr;
    const char* to = nullptr;
    for (size_t k = 0; k < words.size(); ++k) {
      if (!keep[t][k]) continue;
      const Word& w = words[k];
      if (w.reading.data() != to) {
        if (from) runs[t].emplace_back(from, size_t(to - from));
        from = w.reading.data();
      }
      to = line_end(w);
      words[at++] = w;
    }
    if (from) runs[t].emplace_back(from, size_t(to - from));
    words.resize(at);
  });
  for (unsigned t = 0; t < n; ++t) {
    PartWords& p = parts[t];
    taken.words.push_back(std::move(p.words));
    taken.lines.insert(taken.lines.end(), runs[t].begin(), runs[t].end());
    taken.bytes.push_back(std::move(p.bytes));
  }
  return taken;
}

Taken words_of_pairs(const std::vector<std::pair<std::string, std::string>>& pairs, Target target, std::string_view tag,
                     const PosTable& table) {
  // Each pair as the line of an entry of that part of speech.
  std::string text;
  for (const auto& [reading, form] : pairs) text += form + " [" + reading + "] /(" + std::string(tag) + ")/\n";
  return words_of(text, target, tag, table);
}

Pieces mozc_db(const Taken& taken, std::string_view name) {
  Pieces db;
  db.parts.resize(taken.words.size() + 1);
  // Each part's entries on a core of its own.
  run_in_turn(taken.words.size(), [&](size_t t) {
    std::string& s = db.parts[t + 1];
    std::string entry;
    for (const Word& w : taken.words[t]) {
      entry.clear();
      put_bytes(entry, 1, w.reading);
      put_bytes(entry, 2, w.word);
      put_number(entry, 5, uint64_t(w.pos->mozc_pos));
      put_bytes(s, 4, entry);
    }
  });
  // The dictionary's head: an id of its own, from its name (Mozc tells
  // dictionaries by it), enabled, the name; then the entries.
  std::string head;
  uint64_t id = 1469598103934665603ull;
  for (char c : name) id = (id ^ uint8_t(c)) * 1099511628211ull;
  put_number(head, 1, id >> 1 | 1);
  put_number(head, 2, 1);
  put_bytes(head, 3, name);
  size_t length = head.size();
  for (size_t t = 1; t < db.parts.size(); ++t) length += db.parts[t].size();
  // The storage: its one dictionary, field 2, as long as all of that.
  put_varint(db.parts[0], uint64_t(2) << 3 | 2);
  put_varint(db.parts[0], length);
  db.parts[0] += head;
  return db;
}

Pieces anthy_text(const Taken& taken) {
  Pieces text;
  text.parts.resize(taken.words.size());
  run_in_turn(taken.words.size(), [&](size_t t) {
    size_t n = 0;
    for (const Word& w : taken.words[t]) n += w.reading.size() + w.word.size() + (w.pos->anthy ? strlen(w.pos->anthy) : 0) + 5;
    std::string& s = text.parts[t];
    s.reserve(n);
    for (const Word& w : taken.words[t]) {
      s += w.reading;
      s += " 1 ";
      s += w.word;
      s += '\n';
      if (w.pos->anthy) s += w.pos->anthy;
      s += '\n';
    }
  });
  return text;
}

std::string Pieces::joined() const {
  std::string all;
  for (const std::string& p : parts) all += p;
  return all;
}

std::vector<std::string_view> Pieces::views() const { return {parts.begin(), parts.end()}; }

void let_go(Taken& taken) {
  run_in_turn(taken.words.size() + taken.bytes.size(), [&](size_t k) {
    if (k < taken.words.size()) {
      let_go_of_memory(taken.words[k].data(), taken.words[k].size() * sizeof(Word));
    } else {
      taken.bytes[k - taken.words.size()].let_go();
    }
  });
}

void write_words(const Taken& taken, Format format, std::string_view name, const std::string& output) {
  if (format == Format::MozcText) return write_file_whole(output, taken.lines);
  write_file_whole(output, (format == Format::MozcDb ? mozc_db(taken, name) : anthy_text(taken)).views());
}

}  // namespace ime
