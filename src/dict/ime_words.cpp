// The input methods' words of a dictionary, and their files.
#include "src/dict/ime_words.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

#include "src/dict/byte_scan.h"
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

PosTable::PosTable() {
  for (const PartOfSpeech& row : kTable) add(row);
}

void PosTable::add(const PartOfSpeech& row) {
  by_first_[uint8_t(row.tag[0]) & 127].push_back(uint32_t(rows_.size()));
  rows_.push_back(row);
}

const PosTable& PosTable::built_in() {
  static const PosTable table;
  return table;
}

const PartOfSpeech* PosTable::find(std::string_view tag) const {
  if (tag.empty()) return nullptr;  // no row's tag is empty
  const std::vector<uint32_t>& rows = by_first_[uint8_t(tag[0]) & 127];
  for (auto i = rows.rbegin(); i != rows.rend(); ++i) {
    // The map's rows come after the built-in ones.
    const PartOfSpeech& r = rows_[*i];
    size_t k = 0;
    while (k < tag.size() && r.tag[k] != 0 && r.tag[k] == tag[k]) ++k;
    if (k == tag.size() && r.tag[k] == 0) return &r;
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
    add(row);
  }
}

const PartOfSpeech* part_of_speech(std::string_view tag) {
  for (const PartOfSpeech& p : kTable) {
    if (tag == p.tag) return &p;
  }
  return nullptr;
}

namespace {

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

// What a run asks of each line, and what a line gives.
struct Asked {
  Target target;
  std::string_view fallback;
  const PosTable& table;
  const PartOfSpeech* fallback_row;  // the part of speech of a line without tags
  bool fallback_taken;
  Asked(Target t, std::string_view f, const PosTable& pt) : target(t), fallback(f), table(pt), fallback_row(pt.find(f)) {
    fallback_taken = fallback_row && (t == Target::Mozc ? fallback_row->mozc_name != nullptr : fallback_row->anthy != nullptr);
  }
};
enum class Given { Word, NoEntry, NoReading, ReadingNotKana, NoPartOfSpeech, NoStem };
struct LineWord {
  std::string_view word, reading;  // EUC-JP; the reading hiragana, in `reading_room`
  const PartOfSpeech* pos = nullptr;
  std::string_view unknown;  // the tag without a part of speech of the target
  std::string reading_room, last;
  std::vector<uint32_t> line_ends;  // of a chunk's lines, as make_chunk finds them
  std::vector<std::pair<uint32_t, uint32_t>> later;  // words and slots, as put_in_table leaves them for later
};

// The word a dictionary line (without its newline) gives the target, its
// key's marks found already (KeyMarks, byte_scan.h).
Given word_of_marked_line(std::string_view line, const KeyMarks& marks, const Asked& a, LineWord& w) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const uint8_t* const p = reinterpret_cast<const uint8_t*>(line.data());
  const uint8_t* const e = p + line.size();
  if (marks.stop >= e) return Given::NoEntry;  // no slash
  constexpr size_t npos = std::string_view::npos;
  const size_t slash = size_t(marks.stop - p);
  const std::string_view key = line.substr(0, slash);
  const std::string_view head = key.substr(0, size_t(marks.head_end - p));
  const size_t open = marks.open < marks.stop ? size_t(marks.open - p) : npos;
  const size_t close = marks.close < marks.stop ? size_t(marks.close - p) : npos;
  const std::string_view reading_text =
      open == std::string_view::npos ? head : key.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  if (head.empty() || !hiragana_into(reading_text, w.reading_room)) {
    return open == std::string_view::npos ? Given::NoReading : Given::ReadingNotKana;
  }
  // The tags of the first gloss, "(n,vs) ...": the first the target has
  // that says more than a noun, else the noun.
  const PartOfSpeech* pos = nullptr;
  w.unknown = {};
  auto consider = [&](std::string_view t) {
    const PartOfSpeech* p = a.table.find(t);
    if (p && (a.target == Target::Mozc ? p->mozc_name != nullptr : p->anthy != nullptr)) {
      if (!pos || is_noun(pos)) pos = p;
      return !is_noun(pos);  // enough
    }
    if (w.unknown.empty()) w.unknown = t;
    return false;
  };
  const std::string_view gloss = line.substr(slash + 1);
  bool tagged = false;
  // The tags close before the first gloss ends.
  size_t shut = std::string_view::npos;
  for (size_t k = 1; !gloss.empty() && gloss[0] == '(' && k < gloss.size() && gloss[k] != dictionary_line::kGlossMark; ++k) {
    if (gloss[k] == ')') {
      shut = k;
      break;
    }
  }
  if (shut != std::string_view::npos) {
    std::string_view inside = gloss.substr(1, shut - 1);
    while (!inside.empty()) {
      const size_t comma = inside.find(',');
      tagged = true;
      if (consider(inside.substr(0, comma))) break;
      inside = comma == std::string_view::npos ? std::string_view() : inside.substr(comma + 1);
    }
  }
  if (!tagged) {
    if (a.fallback_taken) {
      pos = a.fallback_row;
    } else {
      w.unknown = a.fallback;
    }
  }
  if (!pos) return Given::NoPartOfSpeech;
  w.pos = pos;
  w.word = head;
  w.reading = w.reading_room;
  if (a.target == Target::Anthy && pos->anthy_stem) {
    // Anthy takes the stem: word and reading end in the same kana.
    if (head.size() < 2 || w.reading.size() < 4 || !hiragana_into(head.substr(head.size() - 2), w.last) ||
        w.last != w.reading.substr(w.reading.size() - 2)) {
      return Given::NoStem;
    }
    w.word = without_last(head);
    w.reading = without_last(w.reading);
  }
  return Given::Word;
}

// The same of a line whose marks are not known.
Given word_of_line(std::string_view line, const Asked& a, LineWord& w) {
  const uint8_t* const p = reinterpret_cast<const uint8_t*>(line.data());
  return word_of_marked_line(line, KeyMarksPlain(p, p + line.size()), a, w);
}

// The room a word's line of Mozc's import text needs at most.
size_t line_room(const LineWord& w) { return 3 * (w.reading.size() + w.word.size()) + 2 * 16 + 32; }

// The UTF-8 of EUC-JP text at o (room for three bytes a byte): its first
// pairs of JIS X 0208, most words whole, looked up here, the rest by
// to_utf8. Returns where it ends.
char* put_utf8(const euc_utf8::Tables& tables, std::string_view euc, char* o) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(euc.data());
  size_t i = 0;
  for (; i + 1 < euc.size() && p[i] >= 0xA1 && p[i] != 0xFF && p[i + 1] >= 0xA1 && p[i + 1] != 0xFF; i += 2) {
    const uint32_t u = tables.jis0208[(p[i] - 0xA1) * 94 + (p[i + 1] - 0xA1)];
    if (u == 0) break;
    o[0] = char(u), o[1] = char(u >> 8), o[2] = char(u >> 16);
    o += euc_utf8::packed_length(u);
  }
  if (i < euc.size()) {
    size_t taken = 0, replaced = 0;
    o += euc_utf8::to_utf8(tables, p + i, euc.size() - i, true, reinterpret_cast<uint8_t*>(o), taken, replaced);
  }
  return o;
}

// The word's line of Mozc's import text, in UTF-8, at room: "reading<TAB>word
// <TAB>name\n"; where it ends. `key` is the reading, the tab and the word,
// of a reading of `reading` bytes.
char* put_line(const LineWord& w, char* const room, std::string_view& key, size_t& reading) {
  const euc_utf8::Tables& tables = euc_utf8::tables();
  char* o = put_utf8(tables, w.reading, room);
  reading = size_t(o - room);
  *o++ = '\t';
  o = put_utf8(tables, w.word, o);
  key = std::string_view(room, size_t(o - room));
  *o++ = '\t';
  const std::string_view name = w.pos->mozc_name ? w.pos->mozc_name : "";
  memcpy(o, name.data(), name.size());
  o += name.size();
  *o++ = '\n';
  return o;
}

// Of the reading, the tab and the word, and the part of speech.
uint64_t key_hash(std::string_view key, const PartOfSpeech* pos) {
  return text_hash(key) ^ uint64_t(reinterpret_cast<uintptr_t>(pos)) * 0xC4CEB9FE1A85EC53ull;
}

// A chunk's words as they are made, where its lines are written: memory
// that goes back to the chunks to come once the lines are written.
struct Made {
  // The words' lines of Mozc's import text, from `used` on in the block.
  // Lines kept for the caller stay where they are: the chunks after them
  // take the room after them, then new blocks (the blocks filled go to
  // `filled`); lines written are written over.
  // Where the lines are written as they are made, the block is a share of
  // the Mades' room, had once for all (Chunks::room), with room for a
  // chunk of as many lines as the text's samples tell; else, and for a
  // chunk that needs more, it is `bytes`.
  char* block = nullptr;
  size_t block_size = 0;
  ZeroBlock bytes;
  size_t used = 0;
  std::vector<ZeroBlock> filled;
  struct MadeWord {
    Word word;        // its line in the block
    uint64_t hash;    // of its key
    uint32_t number;  // where its dictionary line begins in the text
    uint32_t slot;    // where its key stands: in the table or the overflow (Chunks::step)
  };
  // The chunk's words, in a share of the Mades' room with a word's room
  // for each line of a chunk of as many lines as the text's samples tell
  // (and twice that): a list had once, not grown; a chunk of more lines
  // has room of its own.
  struct Words {
    MadeWord* at = nullptr;
    size_t n = 0, room = 0;
    void clear() { n = 0; }
    size_t size() const { return n; }
    void push_back(const MadeWord& w) { std::construct_at(at + n++, w); }
    MadeWord& operator[](size_t j) { return at[j]; }
    const MadeWord& operator[](size_t j) const { return at[j]; }
  } words;
  ZeroBlock own_words;  // for a chunk of more lines than its share has room for
  const char* end = nullptr;  // of the last word's line
};

// What became of a chunk's lines.
struct Chunk {
  unsigned made = 0;  // its Made
  uint64_t no_reading = 0, reading_not_kana = 0, no_stem = 0, folded = 0, kept = 0;
  std::map<std::string, uint64_t, std::less<>> no_part_of_speech;  // by the tag
  std::vector<std::string_view> runs;  // the lines of its words kept, side by side
  std::vector<Word> words;             // its words kept, where the words are kept
};

// The chunks of the text and how far the cores have come with them. A
// chunk's words are made, then put in the table of keys; when every chunk
// up to it is in the table, which of its words stand there first is known
// (a later chunk's words come after them), and its lines can be written.
struct Chunks {
  std::string_view text;
  // Where each chunk would begin; it begins at the first line start at or
  // after that, which the cores find themselves (bound()).
  std::vector<size_t> nominal;
  size_t most_room = 0;       // of a chunk's lines, in each Made's share
  size_t most_lines = 0;      // of a chunk, in each Made's share
  // The Mades' lists of words, and where the lines are written as they are
  // made their lines' blocks: one block had at once, not one a Made on
  // every core, each taking the system's locks of the process's memory.
  ZeroBlock room;
  Asked asked;
  bool keep_words;  // the words are kept for the caller, not only written
  std::vector<Chunk> chunks;
  // The table of keys: the high half of a key's hash and the number + 1 of
  // the first of its words put in so far (0 for an empty slot). Words of
  // one key meet in one slot; words of keys that differ in one hash stand
  // side by side. Its size comes of the lines of a few samples of the
  // text, which may be too few: a key that finds kWindow slots in a row
  // taken by others goes on in the overflow, a table with room for every
  // line that can hold a word, had the first time it is needed. Each key
  // is looked for along the same slots, so the words of one key meet all
  // the same.
  static constexpr size_t kWindow = 64;
  static constexpr uint32_t kInOverflow = 0x80000000u;
  ZeroBlock table;
  size_t mask = 0;
  ZeroBlock overflow;
  std::atomic<uint64_t*> overflow_slots{nullptr};
  size_t overflow_size = 64, overflow_mask = 0;
  std::mutex overflow_lock;
  // The Mades: those not in use on a stack, the last given back first, its
  // memory the one touched last.
  std::deque<Made> made;
  std::vector<unsigned> free_made;
  std::mutex lock;  // of free_made and next_made
  uint32_t next_made = 0;
  std::unique_ptr<std::atomic<uint8_t>[]> in_table, checked;
  std::atomic<uint32_t> next_checked{0}, in_table_through{0};
  std::atomic<uint32_t> progress{0};  // a chunk put in the table, checked or written, or the run given up
  std::atomic<bool> given_up{false};

  Chunks(std::string_view t, const Asked& a, bool keep) : text(t), asked(a), keep_words(keep) {}
  // The first byte of chunk k, the text's end for k = the number of chunks.
  size_t bound(size_t k) const {
    if (k == 0) return 0;
    if (k >= nominal.size() || nominal[k] >= text.size()) return text.size();
    const char* const from = text.data() + nominal[k] - 1;
    const char* const nl = static_cast<const char*>(memchr(from, '\n', size_t(text.data() + text.size() - from)));
    return nl ? size_t(nl - text.data()) + 1 : text.size();
  }
  uint64_t* slot(size_t at) const { return static_cast<uint64_t*>(table.data()) + at; }
  // The slot of a step along a key's slots (its code in `code`): the
  // window of the table, then the overflow.
  uint64_t* step(uint64_t hash, size_t i, uint32_t& code) {
    if (i < kWindow) {
      code = uint32_t((hash + i) & mask);
      return slot(code);
    }
    uint64_t* over = overflow_slots.load(std::memory_order_acquire);
    if (!over) {
      std::lock_guard<std::mutex> hold(overflow_lock);
      over = overflow_slots.load(std::memory_order_relaxed);
      if (!over) {
        if (!overflow.allocate(overflow_size * sizeof(uint64_t), false)) throw std::bad_alloc();
        overflow_mask = overflow_size - 1;
        over = static_cast<uint64_t*>(overflow.data());
        overflow_slots.store(over, std::memory_order_release);
      }
    }
    const size_t at = (hash + (i - kWindow)) & overflow_mask;
    code = kInOverflow | uint32_t(at);
    return over + at;
  }
  uint64_t* slot_of(uint32_t code) const {
    if (code & kInOverflow) return overflow_slots.load(std::memory_order_acquire) + (code & ~kInOverflow);
    return slot(code);
  }
  void moved() {
    progress.fetch_add(1);
    progress.notify_all();
  }
};

// Room for the lines of a chunk of `bytes` bytes and `lines` lines at the
// most: a word at most for a line, of a reading and a word no longer than
// the line each, three bytes of UTF-8 for a byte, and a name.
size_t chunk_room(size_t bytes, size_t lines) { return 6 * bytes + 64 * lines; }

// The line of the text that begins at `at`, without its newline.
std::string_view line_at(std::string_view text, size_t at) {
  const char* nl = static_cast<const char*>(memchr(text.data() + at, '\n', text.size() - at));
  return text.substr(at, (nl ? size_t(nl - text.data()) : text.size()) - at);
}

void make_chunk(Chunks& c, uint32_t k, LineWord& w) {
  Chunk& chunk = c.chunks[k];
  Made& m = c.made[chunk.made];
  m.words.clear();
  const std::string_view text = c.text;
  const size_t from = c.bound(k), to = std::max(from, c.bound(k + 1));
  // The chunk's line ends, found in one pass; then each line's key marks,
  // sixteen bytes at a time.
  const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::vector<uint32_t>& ends = w.line_ends;
  ends.clear();
  EachNewlineWide(bytes + from, bytes + to, [&](size_t at) { ends.push_back(uint32_t(at)); });
  ends.push_back(uint32_t(to - from));  // the text's end, after a last line without a newline
  const size_t lines = ends.size();
  if (lines > m.words.room) {  // more lines than the share has room for words
    if (!m.own_words.allocate(lines * sizeof(Made::MadeWord), false)) throw std::bad_alloc();
    m.words.at = static_cast<Made::MadeWord*>(m.own_words.data());
    m.words.room = lines;
  }
  const size_t room = chunk_room(to - from, lines);
  if (!c.keep_words) m.used = 0;
  if (m.block_size - m.used < room) {  // where the words are kept, or a chunk of many lines
    if (c.keep_words && m.used) m.filled.push_back(std::move(m.bytes));
    // A block kept holds many chunks' lines: large blocks, in memory apart,
    // are had faster by cores side by side (no more than a few times the
    // text a core, for a small text).
    const size_t share = 4 * c.text.size() / worker_count();
    // A block for lines written is used again by the chunks to come: room
    // for the largest, so that it is had once.
    const size_t block = c.keep_words ? std::max(room, std::min(share, size_t(32) << 20)) : std::max(room, c.most_room);
    if (!m.bytes.allocate(block, false)) throw std::bad_alloc();
    m.block = static_cast<char*>(m.bytes.data());
    m.block_size = m.bytes.size();
    m.used = 0;
  }
  char* const base = m.block + m.used;
  char* o = base;
  size_t next_end = 0;
  for (size_t at = from; at < to;) {
    const size_t line_end = from + ends[next_end++];
    const KeyMarks marks = KeyMarksWide(bytes + at, bytes + line_end);
    const std::string_view line = text.substr(at, line_end - at);
    const size_t here = at;
    at = line_end + 1;
    switch (word_of_marked_line(line, marks, c.asked, w)) {
      case Given::Word:
        break;
      case Given::NoEntry:
        continue;
      case Given::NoReading:
        ++chunk.no_reading;
        continue;
      case Given::ReadingNotKana:
        ++chunk.reading_not_kana;
        continue;
      case Given::NoStem:
        ++chunk.no_stem;
        continue;
      case Given::NoPartOfSpeech: {
        const auto known = chunk.no_part_of_speech.find(w.unknown);
        if (known == chunk.no_part_of_speech.end()) {
          chunk.no_part_of_speech.emplace(std::string(w.unknown), 1);
        } else {
          ++known->second;
        }
        continue;
      }
    }
    std::string_view key;
    size_t reading = 0;
    char* const end = put_line(w, o, key, reading);
    if (key.size() > UINT32_MAX) fail("A word of 4 GB or more cannot be exported.");
    m.words.push_back({Word{o, uint32_t(reading), uint32_t(key.size() - reading - 1), w.pos}, key_hash(key, w.pos),
                       uint32_t(here), 0});
    o = end;
  }
  m.end = o;
  m.used += (size_t(o - base) + 63) / 64 * 64;
}

// Whether the word of the line numbered `number` has this key and part of
// speech: the line made again.
bool same_word(const Chunks& c, uint32_t number, std::string_view key, const PartOfSpeech* pos, LineWord& w, std::string& room) {
  if (word_of_line(line_at(c.text, number), c.asked, w) != Given::Word || w.pos != pos) return false;
  room.resize(line_room(w));
  std::string_view other;
  size_t reading = 0;
  put_line(w, room.data(), other, reading);
  return other == key;
}

void put_in_table(Chunks& c, uint32_t k, LineWord& w, std::string& room) {
  Made& m = c.made[c.chunks[k].made];
  const size_t n = m.words.size();
  // First each word whose slot is empty; a word whose slot holds its own
  // hash waits, the line of the word there asked for meanwhile: that line,
  // far back in the text, is read to be made again, and its reading would
  // stop the core. So does a word whose window is full (rare).
  std::vector<std::pair<uint32_t, uint32_t>>& later = w.later;
  later.clear();
  // Word j from step i of its key's slots on, to the slot of its key; on
  // the first pass, left for later where that needs its line compared (or
  // the overflow). Each pass made for itself: the first, through the
  // table's window alone, is the hot one.
  auto place = [&]<bool first>(size_t j, size_t i) {
    Made::MadeWord& mw = m.words[j];
    const uint64_t tag = mw.hash & ~uint64_t(0xFFFFFFFF);
    const uint32_t me = mw.number;
    for (;; ++i) {
      uint32_t code;
      uint64_t* at;
      if constexpr (first) {
        if (i == Chunks::kWindow) {
          later.emplace_back(uint32_t(j), uint32_t(i));
          return;
        }
        code = uint32_t((mw.hash + i) & c.mask);
        at = c.slot(code);
      } else {
        at = c.step(mw.hash, i, code);
      }
      std::atomic_ref<uint64_t> slot(*at);
      // Written at once where empty: each page of the table is first had
      // for writing (read first, it would be had as the page of zeros, then
      // again, at a cost to every core).
      uint64_t v = 0;
      if (slot.compare_exchange_strong(v, tag | (uint64_t(me) + 1), std::memory_order_acq_rel)) {
        mw.slot = code;
        return;
      }
      // Taken, now or just before: by this key or another.
      if ((v & ~uint64_t(0xFFFFFFFF)) != tag) continue;
      if constexpr (first) {
        const char* const there = c.text.data() + (uint32_t(v) - 1);
        __builtin_prefetch(there);
        __builtin_prefetch(there + 64);
        later.emplace_back(uint32_t(j), uint32_t(i));
        return;
      }
      const std::string_view key(mw.word.line, mw.word.reading_size + 1 + mw.word.word_size);
      if (!same_word(c, uint32_t(v) - 1, key, mw.word.pos, w, room)) continue;
      // The word again: the first in the text keeps the slot.
      while (me < uint32_t(v) - 1 && !slot.compare_exchange_weak(v, tag | (uint64_t(me) + 1), std::memory_order_acq_rel)) {
      }
      mw.slot = code;
      return;
    }
  };
  for (size_t j = 0; j < n; ++j) {
    if (j + 32 < n) __builtin_prefetch(c.slot(m.words[j + 32].hash & c.mask), 1);
    place.template operator()<true>(j, 0);
  }
  for (const auto& [j, i] : later) place.template operator()<false>(j, i);
}

// Which of the chunk's words stand first in the table, and the runs of
// their lines; every chunk before it is in the table. Where the lines are
// written as they are made, those kept are closed up, each moved down over
// the lines folded before it, into one run: the file's writes then take a
// few pieces of many lines, not a piece for each run between two folded
// lines, which took twice as long to write.
void keep_first(Chunks& c, uint32_t k) {
  Chunk& chunk = c.chunks[k];
  const Made& m = c.made[chunk.made];
  const char* from = nullptr;
  const char* to = nullptr;
  const size_t n = m.words.size();
  if (c.keep_words) chunk.words.reserve(n);
  for (size_t j = 0; j < n; ++j) {
    if (j + 32 < n) prefetch(c.slot_of(m.words[j + 32].slot));
    const Made::MadeWord& mw = m.words[j];
    if (uint32_t(std::atomic_ref<uint64_t>(*c.slot_of(mw.slot)).load(std::memory_order_acquire)) != mw.number + 1) {
      ++chunk.folded;
      continue;
    }
    if (!c.keep_words) {
      // The line after it is still where it was made: the kept lines only
      // move down, into room before it.
      const char* const line_end = j + 1 < n ? m.words[j + 1].word.line : m.end;
      const size_t size = size_t(line_end - mw.word.line);
      if (!from) {
        from = to = mw.word.line;
      } else if (to != mw.word.line) {
        memmove(const_cast<char*>(to), mw.word.line, size);
      }
      to += size;
      ++chunk.kept;
      continue;
    }
    if (mw.word.line != to) {
      if (from) chunk.runs.emplace_back(from, size_t(to - from));
      from = mw.word.line;
    }
    to = j + 1 < n ? m.words[j + 1].word.line : m.end;
    ++chunk.kept;
    if (c.keep_words) chunk.words.push_back(mw.word);
  }
  if (from) chunk.runs.emplace_back(from, size_t(to - from));
}

// The Made of a chunk free for the chunks to come.
void give_back(Chunks& c, uint32_t k) {
  std::lock_guard<std::mutex> hold(c.lock);
  c.free_made.push_back(c.chunks[k].made);
}

// A core's share: it checks the next chunk whose chunks before it are all
// in the table, else makes the next chunk's words (where a Made is free)
// and puts them in, else waits for one of these to come.
void work_on_chunks(Chunks& c) {
  const uint32_t n = uint32_t(c.chunks.size());
  LineWord w, other;
  std::string room;
  try {
    for (;;) {
      const uint32_t seen = c.progress.load();
      if (c.given_up.load()) return;
      uint32_t check = c.next_checked.load();
      if (check >= n) return;  // every chunk checked, or taken to be
      if (check < c.in_table_through.load()) {
        if (c.next_checked.compare_exchange_strong(check, check + 1)) {
          keep_first(c, check);
          if (c.keep_words) give_back(c, check);  // its lines stay where they are
          c.checked[check].store(1);
          c.moved();
        }
        continue;
      }
      uint32_t make = n;
      {
        std::lock_guard<std::mutex> hold(c.lock);
        if (c.next_made < n && !c.free_made.empty()) {
          make = c.next_made++;
          c.chunks[make].made = c.free_made.back();
          c.free_made.pop_back();
        }
      }
      if (make < n) {
        make_chunk(c, make, w);
        put_in_table(c, make, other, room);
        c.in_table[make].store(1);
        // The chunks in the table from the first on.
        for (uint32_t through; (through = c.in_table_through.load()) < n && c.in_table[through].load();) {
          c.in_table_through.compare_exchange_strong(through, through + 1);
        }
        c.moved();
        continue;
      }
      c.progress.wait(seen);  // the others are at the chunks left, or the writer
    }
  } catch (...) {
    c.given_up.store(true);
    c.moved();
    throw;
  }
}

}  // namespace

Taken words_of(std::string_view text, Target target, std::string_view fallback, const PosTable& table, const LinesOut& write) {
  // A word is numbered by where its line begins in the text.
  if (text.size() >= UINT32_MAX) fail("A text of 4 GB or more cannot be exported.");
  // Chunks of the text at line starts: eight a core or more, of 32 KB to
  // 512 KB; where the lines are written as they are made, the first few
  // smaller, so that the first lines are written soon. A chunk begins at
  // the first line start at or after its place, which the core that makes
  // it finds: no pass over the text comes before the words.
  const size_t chunk_size = std::clamp(text.size() / (8 * size_t(worker_count())), size_t(32) << 10, size_t(512) << 10);
  Chunks c(text, Asked(target, fallback, table), !write);
  for (size_t at = 0, j = 0; at < text.size() || j == 0; ++j) {
    c.nominal.push_back(at);
    at += write ? std::min(chunk_size, (size_t(8) << 10) << std::min<size_t>(j, 16)) : chunk_size;
  }
  const uint32_t n = uint32_t(c.nominal.size());
  const unsigned cores = std::min<unsigned>(n, worker_count());
  c.chunks.resize(n);
  // Made ahead of the writer (or of the check) by a few chunks for each
  // core: what is written, or checked and kept, goes back to the chunks to
  // come.
  const size_t mades = std::min<size_t>(n, 4 * size_t(cores));
  c.made.resize(mades);
  for (size_t k = mades; k > 0; --k) c.free_made.push_back(unsigned(k - 1));
  c.in_table.reset(new std::atomic<uint8_t>[n]());
  c.checked.reset(new std::atomic<uint8_t>[n]());
  // The lines of the text, from those of 32 pieces of 4 KB spread over it
  // (all of a small text).
  size_t sampled = 0, newlines = 0;
  if (text.size() <= (size_t(128) << 10)) {
    sampled = text.size();
    newlines = size_t(std::count(text.begin(), text.end(), '\n'));
  } else {
    for (size_t k = 0; k < 32; ++k) {
      const std::string_view piece = text.substr((text.size() - 4096) / 31 * k, 4096);
      sampled += piece.size();
      newlines += size_t(std::count(piece.begin(), piece.end(), '\n'));
    }
  }
  const double per_byte = double(newlines + 1) / double(std::max<size_t>(sampled, 1));
  const size_t lines = size_t(per_byte * double(text.size())) + 64;
  // Each Made's share of the room: its list of words, then the block of
  // its lines where they are written as made; a chunk of more lines has
  // room of its own.
  c.most_lines = size_t(2 * per_byte * double(chunk_size)) + 64;
  c.most_room = chunk_room(chunk_size, c.most_lines);
  const size_t word_room = (c.most_lines * sizeof(Made::MadeWord) + 63) / 64 * 64;
  const size_t line_room = write ? (c.most_room + 63) / 64 * 64 : 0;
  if (!c.room.allocate(mades * (word_room + line_room), false)) throw std::bad_alloc();
  for (size_t k = 0; k < mades; ++k) {
    char* const share = static_cast<char*>(c.room.data()) + k * (word_room + line_room);
    c.made[k].words.at = reinterpret_cast<Made::MadeWord*>(share);
    c.made[k].words.room = c.most_lines;
    if (write) {
      c.made[k].block = share + word_room;
      c.made[k].block_size = line_room;
    }
  }
  // The overflow: room for every line that can give a word ("x/" and its
  // newline at least), at most four slots in five taken. The table: at
  // least 1.25 slots for each line, for a line holds one word at most; no
  // larger than the overflow.
  while (c.overflow_size < text.size() / 3 + text.size() / 12 + 2) c.overflow_size *= 2;
  size_t size = 64;
  while (size < lines + lines / 4 && size < c.overflow_size) size *= 2;
  // On small pages: those of huge pages come one at a time here, each
  // made of zeros at length. The cores have its pages as they first write
  // to them, side by side.
  if (!c.table.allocate(size * sizeof(uint64_t), false)) throw std::bad_alloc();
  c.mask = size - 1;
  // The cores at the chunks; this thread writes each chunk's lines as soon
  // as they are known, in the text's order.
  WorkCrew& crew = run_crew();
  const std::function<void(unsigned)> job = [&](unsigned) { work_on_chunks(c); };
  if (cores == 1) {
    job(0);  // a small text: all of it here, then written
  } else {
    crew.start(write ? cores - 1 : cores, job);  // the writer has a core of its own
  }
  try {
    std::vector<std::string_view> runs;
    for (uint32_t k = 0; k < n && write;) {
      for (;;) {
        const uint32_t seen = c.progress.load();
        if (c.checked[k].load() || c.given_up.load()) break;
        c.progress.wait(seen);
      }
      if (c.given_up.load()) break;
      // The chunk and those after it checked already, in one write of a
      // few megabytes at most: the file's pages are then had in large
      // pieces.
      runs.clear();
      const uint32_t first = k;
      size_t bytes = 0;
      do {
        for (const std::string_view r : c.chunks[k].runs) bytes += r.size();
        runs.insert(runs.end(), c.chunks[k].runs.begin(), c.chunks[k].runs.end());
        c.chunks[k].runs.clear();
        ++k;
      } while (k < n && bytes < (size_t(4) << 20) && c.checked[k].load());
      write(runs);
      for (uint32_t j = first; j < k; ++j) give_back(c, j);
      c.moved();
    }
  } catch (...) {
    c.given_up.store(true);
    c.moved();
    try {
      crew.wait();
    } catch (...) {
      // What the cores threw meanwhile: the writer's failure is the one said.
    }
    throw;
  }
  crew.wait();
  Taken taken;
  uint64_t no_reading = 0, reading_not_kana = 0, no_stem = 0;
  const char* const target_name = target == Target::Mozc ? "Mozc" : "Anthy";
  for (Chunk& p : c.chunks) {
    no_reading += p.no_reading;
    reading_not_kana += p.reading_not_kana;
    no_stem += p.no_stem;
    for (const auto& [tag, count] : p.no_part_of_speech) {
      taken.skipped["no part of speech of " + std::string(target_name) + " for (" + tag + ")"] += count;
    }
    taken.folded += p.folded;
    taken.kept += p.kept;
    taken.lines.insert(taken.lines.end(), p.runs.begin(), p.runs.end());
    taken.words.push_back(std::move(p.words));
  }
  for (Made& m : c.made) {
    for (ZeroBlock& b : m.filled) taken.memory.push_back(std::move(b));
    taken.memory.push_back(std::move(m.bytes));
  }
  if (write) {
    // Written already: the rest of the run's memory goes back with the
    // lines' once the file is closed (let_go), not here before it is.
    taken.memory.push_back(std::move(c.room));
    taken.memory.push_back(std::move(c.table));
    taken.memory.push_back(std::move(c.overflow));
    taken.workings = std::make_shared<std::deque<Made>>(std::move(c.made));
  } else {
    // The lists of words are not needed now: their pages go back on the
    // cores, not on this thread one by one.
    const size_t room = c.room.size();
    run_in_turn_unless_few(room < kFewBytesForTheCrew, worker_count(),
                           [&](size_t k) { c.room.let_go(k * room / worker_count(), (k + 1) * room / worker_count()); });
  }
  if (no_reading) taken.skipped[kNoReading] += no_reading;
  if (reading_not_kana) taken.skipped[kReadingNotKana] += reading_not_kana;
  if (no_stem) taken.skipped[kNoStem] += no_stem;
  return taken;
}

Taken words_of_pairs(const std::vector<std::pair<std::string, std::string>>& pairs, Target target, std::string_view tag,
                     const PosTable& table) {
  // Each pair as the line of an entry of that part of speech.
  std::string text;
  for (const auto& [reading, form] : pairs) text += form + " [" + reading + "] /(" + std::string(tag) + ")/\n";
  return words_of(text, target, tag, table);
}

// The words' parts in groups of parts side by side, one for each core: a
// piece of a file for each, in memory of its own.
std::vector<size_t> groups_of(const Taken& taken) {
  const size_t n = taken.words.size(), g = std::max<size_t>(1, std::min<size_t>(n, worker_count()));
  std::vector<size_t> bound(g + 1);
  for (size_t k = 0; k <= g; ++k) bound[k] = n * k / g;
  return bound;
}

Pieces mozc_db(const Taken& taken, std::string_view name) {
  Pieces db;
  const std::vector<size_t> group = groups_of(taken);
  db.parts.resize(group.size());
  // Each group's entries on a core of its own.
  run_in_turn(group.size() - 1, [&](size_t g) {
    std::string& s = db.parts[g + 1];
    std::string entry;
    for (size_t t = group[g]; t < group[g + 1]; ++t) {
      for (const Word& w : taken.words[t]) {
        entry.clear();
        put_bytes(entry, 1, w.reading());
        put_bytes(entry, 2, w.word());
        put_number(entry, 5, uint64_t(w.pos->mozc_pos));
        put_bytes(s, 4, entry);
      }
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
  const std::vector<size_t> group = groups_of(taken);
  text.parts.resize(group.size() - 1);
  run_in_turn(group.size() - 1, [&](size_t g) {
    size_t n = 0;
    for (size_t t = group[g]; t < group[g + 1]; ++t) {
      for (const Word& w : taken.words[t]) n += w.reading_size + w.word_size + (w.pos->anthy ? strlen(w.pos->anthy) : 0) + 5;
    }
    std::string& s = text.parts[g];
    s.reserve(n);
    for (size_t t = group[g]; t < group[g + 1]; ++t) {
      for (const Word& w : taken.words[t]) {
        s += w.reading();
        s += " 1 ";
        s += w.word();
        s += '\n';
        if (w.pos->anthy) s += w.pos->anthy;
        s += '\n';
      }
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
  if (taken.workings && leave_to_process_end(taken.memory)) {
    leave_to_process_end(taken.workings);
    return;
  }
  size_t bytes = 0;
  for (const ZeroBlock& b : taken.memory) bytes += b.size();
  for (const std::vector<Word>& words : taken.words) bytes += words.size() * sizeof(Word);
  run_in_turn_unless_few(bytes < kFewBytesForTheCrew, taken.memory.size() + taken.words.size(), [&](size_t k) {
    if (k < taken.memory.size()) {
      taken.memory[k].let_go(0, taken.memory[k].size());
    } else {
      const std::vector<Word>& words = taken.words[k - taken.memory.size()];
      let_go_of_memory(words.data(), words.size() * sizeof(Word));
    }
  });
}

Taken write_mozc_text(std::string_view text, std::string_view fallback, const PosTable& table, const std::string& output) {
  OutFile out;
  if (!out.open(OutputName(output), Mode::Binary)) fail_file("", output, "cannot create", errno);
  out.expect_large();
  Taken taken = words_of(text, Target::Mozc, fallback, table, [&](const std::vector<std::string_view>& runs) {
    for (const std::string_view r : runs) out.write_later(r.data(), r.size());
    out.write_now();
  });
  out.close();
  return taken;
}

void write_words(const Taken& taken, Format format, std::string_view name, const std::string& output) {
  if (format == Format::MozcText) return write_file_whole(output, taken.lines);
  write_file_whole(output, (format == Format::MozcDb ? mozc_db(taken, name) : anthy_text(taken)).views());
}

}  // namespace ime
