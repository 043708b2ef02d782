// diff: two dictionaries compared as entries, keyed by headword and
// reading. The lines both hold in the same order are passed over in step;
// what is left (few lines, for versions a week apart) is grouped by key
// and each key's lines compared on both sides.
#include <algorithm>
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

// A line left over by the walk in step, and the line of NEW it stands at.
struct Loose {
  uint32_t line, anchor;
};

// The lines the two hold in step, and the rest.
struct InStep {
  std::vector<Loose> old_loose, new_loose;
};

InStep walk_in_step(const EntryLines& a, const EntryLines& b) {
  InStep r;
  const uint32_t na = uint32_t(a.size()), nb = uint32_t(b.size());
  // The two lines and the ones after them agree (or a file ends there).
  auto meet = [&](uint32_t i, uint32_t j) {
    return a.same_text(i, b, j) && (i + 1 >= na || j + 1 >= nb || a.same_text(i + 1, b, j + 1));
  };
  uint32_t i = 0, j = 0;
  std::unordered_map<uint64_t, uint32_t> window;
  while (i < na && j < nb) {
    if (a.same_text(i, b, j)) {
      ++i, ++j;
      continue;
    }
    uint32_t skip_a = na - i, skip_b = nb - j;  // none found: the rest is loose
    bool found = false;
    for (uint32_t d = 1; d <= 2 * kNear && !found; ++d) {
      for (uint32_t x = 0; x <= d; ++x) {
        const uint32_t y = d - x;
        if (i + x < na && j + y < nb && meet(i + x, j + y)) {
          skip_a = x, skip_b = y, found = true;
          break;
        }
      }
    }
    if (!found) {
      // The nearest meeting in a window of each, by the lines' hashes.
      window.clear();
      const uint32_t wb = std::min(kWindow, nb - j);
      for (uint32_t y = wb; y-- > 0;) window[b[j + y].line_hash] = y;
      const uint32_t wa = std::min(kWindow, na - i);
      uint64_t best = ~uint64_t(0);
      for (uint32_t x = 0; x < wa && x < best; ++x) {
        const auto at = window.find(a[i + x].line_hash);
        if (at == window.end() || uint64_t(x) + at->second >= best || !meet(i + x, j + at->second)) continue;
        best = uint64_t(x) + at->second;
        skip_a = x, skip_b = at->second;
      }
    }
    for (uint32_t x = 0; x < skip_a; ++x) r.old_loose.push_back({i + x, j});
    for (uint32_t y = 0; y < skip_b; ++y) r.new_loose.push_back({j + y, j + y});
    i += skip_a, j += skip_b;
  }
  for (; i < na; ++i) r.old_loose.push_back({i, nb});
  for (; j < nb; ++j) r.new_loose.push_back({j, j});
  return r;
}

enum class Change { Added, Removed, Changed, Moved };

// One key's lines on both sides, and where its report stands.
struct KeyLines {
  std::string_view key;
  std::vector<uint32_t> old_lines, new_lines;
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
void common_lines(const EntryLines& a, const std::vector<uint32_t>& x, const EntryLines& b,
                  const std::vector<uint32_t>& y, std::vector<bool>& in_x, std::vector<bool>& in_y) {
  const size_t n = x.size(), m = y.size();
  std::vector<std::vector<uint32_t>> t(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      t[i][j] = a.same_text(x[i], b, y[j]) ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
    }
  }
  in_x.assign(n, false);
  in_y.assign(m, false);
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (a.same_text(x[i], b, y[j])) {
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

  void lines(const char* change, const char* mark, std::string_view key, const EntryLines& e,
             const std::vector<uint32_t>& which) {
    if (!json_) {
      for (uint32_t i : which) line(mark, e.text(i));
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
  const EntryLines a(old_d), b(new_d);
  const InStep step = walk_in_step(a, b);
  std::unordered_set<uint64_t> keys;
  for (const Loose& l : step.old_loose) keys.insert(a[l.line].key_hash);
  for (const Loose& l : step.new_loose) keys.insert(b[l.line].key_hash);
  std::unordered_map<uint32_t, uint32_t> old_anchor;
  for (const Loose& l : step.old_loose) old_anchor[l.line] = l.anchor;

  // The lines of each key left over, on both sides.
  std::unordered_map<std::string_view, KeyLines> by_key;
  for (uint32_t i : lines_with_keys(a, keys)) {
    KeyLines& k = by_key[a.key(i)];
    k.key = a.key(i);
    k.old_lines.push_back(i);
  }
  for (uint32_t j : lines_with_keys(b, keys)) {
    KeyLines& k = by_key[b.key(j)];
    k.key = b.key(j);
    k.new_lines.push_back(j);
  }
  std::vector<KeyLines*> reports;
  uint64_t added = 0, removed = 0, changed = 0, moved = 0;
  for (auto& [key, k] : by_key) {
    if (k.new_lines.empty()) {
      k.change = Change::Removed;
      const auto at = old_anchor.find(k.old_lines[0]);
      k.anchor = at == old_anchor.end() ? 0 : at->second;
      k.first_old = k.old_lines[0];
      ++removed;
    } else {
      k.anchor = k.new_lines[0];
      bool same = k.old_lines.size() == k.new_lines.size();
      for (size_t n = 0; same && n < k.old_lines.size(); ++n) same = a.same_text(k.old_lines[n], b, k.new_lines[n]);
      if (k.old_lines.empty()) {
        k.change = Change::Added;
        ++added;
      } else if (same) {
        // A key whose lines stand elsewhere but say the same: moved, unless
        // only its neighbours changed around it.
        bool loose = false;
        for (uint32_t j : k.new_lines) loose = loose || std::binary_search(step.new_loose.begin(), step.new_loose.end(), Loose{j, 0}, [](const Loose& x, const Loose& y) { return x.line < y.line; });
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
    return xr ? x->first_old < y->first_old : x->new_lines[0] < y->new_lines[0];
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
