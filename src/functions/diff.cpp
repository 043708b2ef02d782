// diff: two dictionaries compared as entries, keyed by headword and
// reading. The lines both hold in the same order are passed over in step;
// what is left (few lines, for versions a week apart) is grouped by key
// and each key's lines compared on both sides.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "src/dict/entry_line.h"
#include "src/functions/entries.h"
#include "src/functions/functions.h"
#include "src/parallel/work_crew.h"
#include "src/sys/encoding.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/utf8_writer.h"

namespace {

// Lines compared in step: how far past a difference the next line both
// hold is looked for, first among the near ones pair by pair, then in a
// window by hash.
constexpr uint32_t kNear = 24;
constexpr uint32_t kWindow = 4096;

// A dictionary's text as lines, read where the walk stands: image
// positions 1 .. end, `end` the closing newline's.
struct Text {
  const char* img;
  uint32_t end;
  explicit Text(const Dictionary& d) : img(d.chars()), end(d.length + 1) {}
  // The line at pos (< end): its text (no newline, no carriage return before
  // it) and where the next starts.
  EntryRef line(uint32_t pos) const { return {pos, uint32_t(line_at(img + pos, img + end + 1).text.size())}; }
  uint32_t next(const EntryRef& l) const {
    const uint32_t at = l.pos + l.len;
    return at + (img[at] == '\r') + 1;
  }
  std::string_view text(const EntryRef& l) const { return {img + l.pos, l.len}; }
  // Up to n line starts from pos on.
  void lines_from(uint32_t pos, uint32_t n, std::vector<EntryRef>& out) const {
    out.clear();
    for (; pos < end && out.size() < n; pos = next(out.back())) out.push_back(line(pos));
  }
};

// A line left over by the walk in step, and the position in NEW it stands at.
struct Loose {
  EntryRef line;
  uint32_t anchor;
};

// The lines the two hold in step, and the rest.
struct InStep {
  std::vector<Loose> old_loose, new_loose;
};

// The count of bytes from a and b on that are the same, at most n: a
// block at a time, then byte by byte inside the block that differs.
size_t same_bytes(const char* a, const char* b, size_t n) {
  constexpr size_t kBlock = 4096;
  size_t k = 0;
  while (k + kBlock <= n && memcmp(a + k, b + k, kBlock) == 0) k += kBlock;
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

InStep walk_in_step(const Text& a, const Text& b) {
  InStep r;
  auto same = [&](const EntryRef& x, const EntryRef& y) { return x.len == y.len && a.text(x) == b.text(y); };
  std::vector<EntryRef> ahead_a, ahead_b;
  std::unordered_map<uint64_t, uint32_t> window;
  uint32_t i = 1, j = 1;  // line starts
  while (i < a.end && j < b.end) {
    // The bytes both hold alike, passed over whole lines at a time.
    const size_t n = same_bytes(a.img + i, b.img + j, std::min(a.end - i, b.end - j));
    if (n > 0) {
      const void* nl = memrchr(a.img + i, '\n', n);
      if (nl) {
        const uint32_t lines = uint32_t(static_cast<const char*>(nl) - (a.img + i)) + 1;
        i += lines, j += lines;
        if (i >= a.end || j >= b.end) break;
      }
    }
    const EntryRef x = a.line(i), y = b.line(j);
    if (same(x, y)) {  // alike but for a carriage return, or up to a file's end
      i = a.next(x), j = b.next(y);
      continue;
    }
    // The nearest pair of lines both hold, followed by a pair both hold
    // too (or a file's end).
    a.lines_from(i, 2 * kNear + 2, ahead_a);
    b.lines_from(j, 2 * kNear + 2, ahead_b);
    const uint32_t na = uint32_t(ahead_a.size()), nb = uint32_t(ahead_b.size());
    const bool a_ends = na < 2 * kNear + 2, b_ends = nb < 2 * kNear + 2;
    auto meet_near = [&](uint32_t p, uint32_t q) {
      return same(ahead_a[p], ahead_b[q]) &&
             ((p + 1 >= na && a_ends) || (q + 1 >= nb && b_ends) ||
              (p + 1 < na && q + 1 < nb && same(ahead_a[p + 1], ahead_b[q + 1])));
    };
    uint32_t skip_a = ~0u, skip_b = ~0u;
    for (uint32_t d = 1; d <= 2 * kNear && skip_a == ~0u; ++d) {
      for (uint32_t p = 0; p <= d; ++p) {
        const uint32_t q = d - p;
        if (p < na && q < nb && (p + 1 < na || a_ends) && (q + 1 < nb || b_ends) && meet_near(p, q)) {
          skip_a = p, skip_b = q;
          break;
        }
      }
    }
    std::vector<EntryRef> skipped_a, skipped_b;
    if (skip_a != ~0u) {
      skipped_a.assign(ahead_a.begin(), ahead_a.begin() + skip_a);
      skipped_b.assign(ahead_b.begin(), ahead_b.begin() + skip_b);
    } else {
      // The nearest meeting in a window of each, by the lines' hashes;
      // none found: the rest of both is loose.
      std::vector<EntryRef> wa, wb;
      a.lines_from(i, kWindow + 1, wa);
      b.lines_from(j, kWindow + 1, wb);
      const uint32_t la = std::min<uint32_t>(kWindow, uint32_t(wa.size())), lb = std::min<uint32_t>(kWindow, uint32_t(wb.size()));
      const bool wa_ends = wa.size() <= kWindow, wb_ends = wb.size() <= kWindow;
      auto meet = [&](uint32_t p, uint32_t q) {
        return same(wa[p], wb[q]) && ((p + 1 >= wa.size() && wa_ends) || (q + 1 >= wb.size() && wb_ends) ||
                                      (p + 1 < wa.size() && q + 1 < wb.size() && same(wa[p + 1], wb[q + 1])));
      };
      window.clear();
      for (uint32_t q = lb; q-- > 0;) window[text_hash(b.text(wb[q]))] = q;
      uint64_t best = ~uint64_t(0);
      for (uint32_t p = 0; p < la && p < best; ++p) {
        const auto at = window.find(text_hash(a.text(wa[p])));
        if (at == window.end() || uint64_t(p) + at->second >= best || !meet(p, at->second)) continue;
        best = uint64_t(p) + at->second;
        skip_a = p, skip_b = at->second;
      }
      if (skip_a != ~0u) {
        skipped_a.assign(wa.begin(), wa.begin() + skip_a);
        skipped_b.assign(wb.begin(), wb.begin() + skip_b);
      } else {
        for (uint32_t p = i; p < a.end; p = a.next(skipped_a.back())) skipped_a.push_back(a.line(p));
        for (uint32_t q = j; q < b.end; q = b.next(skipped_b.back())) skipped_b.push_back(b.line(q));
      }
    }
    for (const EntryRef& l : skipped_a) r.old_loose.push_back({l, j});
    for (const EntryRef& l : skipped_b) r.new_loose.push_back({l, l.pos});
    if (!skipped_a.empty()) i = a.next(skipped_a.back());
    if (!skipped_b.empty()) j = b.next(skipped_b.back());
  }
  for (; i < a.end; i = a.next(r.old_loose.back().line)) r.old_loose.push_back({a.line(i), b.end});
  for (; j < b.end; j = b.next(r.new_loose.back().line)) r.new_loose.push_back({b.line(j), j});
  return r;
}

enum class Change { Added, Removed, Changed, Moved };

// One key's lines on both sides, and where its report stands.
struct KeyLines {
  std::string_view key;
  std::vector<EntryRef> old_lines, new_lines;
  uint32_t anchor = ~0u;
  uint32_t first_old = ~0u;
  Change change = Change::Moved;
};

// What a changed line pair says: the glosses added and removed, and
// whether those on both sides stand in another order.
struct GlossChange {
  std::vector<std::string_view> added, removed, now;
  bool reordered = false;
};

GlossChange gloss_change(std::string_view old_text, std::string_view new_text) {
  GlossChange g;
  const std::vector<std::string_view> was = entry_line::glosses_of(old_text);
  g.now = entry_line::glosses_of(new_text);
  std::vector<bool> kept_old(was.size(), false), kept_new(g.now.size(), false);
  for (size_t k = 0; k < g.now.size(); ++k) {
    for (size_t m = 0; m < was.size(); ++m) {
      if (!kept_old[m] && was[m] == g.now[k]) {
        kept_old[m] = kept_new[k] = true;
        break;
      }
    }
  }
  std::vector<std::string_view> common_old, common_new;
  for (size_t k = 0; k < g.now.size(); ++k) (kept_new[k] ? common_new : g.added).push_back(g.now[k]);
  for (size_t m = 0; m < was.size(); ++m) (kept_old[m] ? common_old : g.removed).push_back(was[m]);
  g.reordered = common_old != common_new;
  return g;
}

// The longest run of equal lines the two lists share, as flags of the
// lines in it, for keys whose lines were added or removed among others.
void common_lines(const Text& a, const std::vector<EntryRef>& x, const Text& b, const std::vector<EntryRef>& y,
                  std::vector<bool>& in_x, std::vector<bool>& in_y) {
  const size_t n = x.size(), m = y.size();
  auto same = [&](size_t i, size_t j) { return a.text(x[i]) == b.text(y[j]); };
  std::vector<std::vector<uint32_t>> t(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) t[i][j] = same(i, j) ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
  }
  in_x.assign(n, false);
  in_y.assign(m, false);
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (same(i, j)) {
      in_x[i++] = in_y[j++] = true;
    } else if (t[i + 1][j] >= t[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
}

// Writes the report, as text or JSON lines.
class Report {
 public:
  Report(OutFile& out, bool json) : out_(out), json_(json) {}

  void lines(const char* change, const char* mark, std::string_view key, const Text& e,
             const std::vector<EntryRef>& which) {
    if (!json_) {
      for (const EntryRef& l : which) line(mark, e.text(l));
      return;
    }
    std::string j = "{\"change\":\"" + std::string(change) + "\",\"key\":\"" + text(key) + "\",\"lines\":[";
    for (size_t k = 0; k < which.size(); ++k) j += (k ? ",\"" : "\"") + text(e.text(which[k])) + "\"";
    out_.write(j + "]}\n");
  }

  void changed(std::string_view key, const std::vector<GlossChange>& glosses, const std::vector<std::string_view>& lines_removed,
               const std::vector<std::string_view>& lines_added) {
    if (json_) {
      std::vector<std::string_view> added, removed;
      bool reordered = false;
      for (const GlossChange& g : glosses) {
        added.insert(added.end(), g.added.begin(), g.added.end());
        removed.insert(removed.end(), g.removed.begin(), g.removed.end());
        reordered = reordered || g.reordered;
      }
      out_.write("{\"change\":\"changed\",\"key\":\"" + text(key) + "\",\"added\":" + list(added) +
                 ",\"removed\":" + list(removed) + ",\"reordered\":" + (reordered ? "true" : "false") +
                 ",\"lines_added\":" + list(lines_added) + ",\"lines_removed\":" + list(lines_removed) + "}\n");
      return;
    }
    for (const GlossChange& g : glosses) {
      std::string said = "~ " + std::string(key);
      for (std::string_view a : g.added) said += " +/" + std::string(a) + "/";
      for (std::string_view r : g.removed) said += " -/" + std::string(r) + "/";
      if (g.reordered) {
        said += " reordered /";
        for (std::string_view n : g.now) said += std::string(n) + "/";
      }
      out_.write(said + "\n");
    }
    for (std::string_view l : lines_removed) line("~- ", l);
    for (std::string_view l : lines_added) line("~+ ", l);
  }

 private:
  void line(const char* mark, std::string_view t) {
    out_.write_plain(mark, strlen(mark));
    out_.write_plain(t.data(), t.size());
    out_.newline();
  }
  // JSON's text is UTF-8.
  static std::string text(std::string_view euc) { return json_text(utf8_text(euc)); }
  static std::string list(const std::vector<std::string_view>& v) {
    std::string j = "[";
    for (size_t k = 0; k < v.size(); ++k) j += (k ? ",\"" : "\"") + text(v[k]) + "\"";
    return j + "]";
  }
  OutFile& out_;
  bool json_;
};

}  // namespace

int diff_dictionaries(const Dictionary& old_d, const Dictionary& new_d, const DiffOptions& options, OutFile& out) {
  const Text a(old_d), b(new_d);
  // The walk reads both texts on one thread: their pages are mapped first,
  // on all the cores (small texts on this thread).
  const unsigned parts = worker_count();
  run_in_turn_unless_few(old_d.image_block.size() + new_d.image_block.size() < kFewBytesForTheCrew, parts, [&](size_t t) {
    for (const Dictionary* d : {&old_d, &new_d}) {
      const size_t n = d->image_block.size();
      d->image_block.map_now(n * t / parts, n * (t + 1) / parts);
    }
  });
  const InStep step = walk_in_step(a, b);
  std::unordered_set<uint64_t> keys;
  for (const Loose& l : step.old_loose) keys.insert(text_hash(entry_line::key_of(a.text(l.line))));
  for (const Loose& l : step.new_loose) keys.insert(text_hash(entry_line::key_of(b.text(l.line))));
  std::unordered_map<uint32_t, uint32_t> old_anchor;
  for (const Loose& l : step.old_loose) old_anchor[l.line.pos] = l.anchor;

  // The lines of each key left over, on both sides.
  std::unordered_map<std::string_view, KeyLines> by_key;
  if (!keys.empty()) {
    for (const EntryRef& l : keyed_lines(old_d, keys).lines) {
      KeyLines& k = by_key[entry_line::key_of(a.text(l))];
      k.key = entry_line::key_of(a.text(l));
      k.old_lines.push_back(l);
    }
    for (const EntryRef& l : keyed_lines(new_d, keys).lines) {
      KeyLines& k = by_key[entry_line::key_of(b.text(l))];
      k.key = entry_line::key_of(b.text(l));
      k.new_lines.push_back(l);
    }
  }
  auto same_line = [&](const EntryRef& x, const EntryRef& y) { return a.text(x) == b.text(y); };
  std::vector<KeyLines*> reports;
  uint64_t added = 0, removed = 0, changed = 0, moved = 0;
  for (auto& [key, k] : by_key) {
    if (k.new_lines.empty()) {
      k.change = Change::Removed;
      const auto at = old_anchor.find(k.old_lines[0].pos);
      k.anchor = at == old_anchor.end() ? 0 : at->second;
      k.first_old = k.old_lines[0].pos;
      ++removed;
    } else {
      k.anchor = k.new_lines[0].pos;
      bool same = k.old_lines.size() == k.new_lines.size();
      for (size_t n = 0; same && n < k.old_lines.size(); ++n) same = same_line(k.old_lines[n], k.new_lines[n]);
      if (k.old_lines.empty()) {
        k.change = Change::Added;
        ++added;
      } else if (same) {
        // A key whose lines stand elsewhere but say the same: moved, unless
        // only its neighbours changed around it.
        bool loose = false;
        for (const EntryRef& l : k.new_lines) {
          loose = loose || std::binary_search(step.new_loose.begin(), step.new_loose.end(), Loose{l, 0},
                                              [](const Loose& x, const Loose& y) { return x.line.pos < y.line.pos; });
        }
        if (!loose) continue;
        k.change = Change::Moved;
        ++moved;
        if (!options.moves) continue;
      } else {
        k.change = Change::Changed;
        ++changed;
      }
    }
    reports.push_back(&k);
  }
  std::sort(reports.begin(), reports.end(), [](const KeyLines* x, const KeyLines* y) {
    if (x->anchor != y->anchor) return x->anchor < y->anchor;
    // At one place: what went before what came.
    const bool xr = x->change == Change::Removed, yr = y->change == Change::Removed;
    if (xr != yr) return xr;
    return xr ? x->first_old < y->first_old : x->new_lines[0].pos < y->new_lines[0].pos;
  });

  if (options.stat) {
    out.write(std::to_string(added) + " added, " + std::to_string(removed) + " removed, " + std::to_string(changed) +
              " changed; " + std::to_string(moved) + " moved\n");
  } else {
    Report report(out, options.json);
    for (const KeyLines* k : reports) {
      switch (k->change) {
        case Change::Added: report.lines("added", "+ ", k->key, b, k->new_lines); break;
        case Change::Removed: report.lines("removed", "- ", k->key, a, k->old_lines); break;
        case Change::Moved: report.lines("moved", "> ", k->key, b, k->new_lines); break;
        case Change::Changed: {
          std::vector<GlossChange> glosses;
          std::vector<std::string_view> lines_removed, lines_added;
          if (k->old_lines.size() == k->new_lines.size()) {
            // Line by line, in order.
            for (size_t n = 0; n < k->old_lines.size(); ++n) {
              const std::string_view was = a.text(k->old_lines[n]), now = b.text(k->new_lines[n]);
              if (was == now) continue;
              GlossChange g = gloss_change(was, now);
              if (g.added.empty() && g.removed.empty() && !g.reordered) {
                // The same glosses, written otherwise.
                lines_removed.push_back(was);
                lines_added.push_back(now);
              } else {
                glosses.push_back(std::move(g));
              }
            }
          } else {
            std::vector<bool> kept_old, kept_new;
            common_lines(a, k->old_lines, b, k->new_lines, kept_old, kept_new);
            for (size_t n = 0; n < k->old_lines.size(); ++n) {
              if (!kept_old[n]) lines_removed.push_back(a.text(k->old_lines[n]));
            }
            for (size_t n = 0; n < k->new_lines.size(); ++n) {
              if (!kept_new[n]) lines_added.push_back(b.text(k->new_lines[n]));
            }
          }
          report.changed(k->key, glosses, lines_removed, lines_added);
          break;
        }
      }
    }
  }
  return added + removed + changed > 0 ? 1 : 0;
}
