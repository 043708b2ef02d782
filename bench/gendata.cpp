// razerara-gendata: invented, reproducible test data for the benchmarks.
//
//   razerara-gendata dict SIZE_MB SEED DIR [real|old]
//                                            writes DIR/nomik and DIR/wnndict:
//                                            "real" (the default) in the
//                                            shares of a real dictionary,
//                                            "old" in the earlier mix
//   razerara-gendata keys DICT INDEX         one line per index entry: the
//                                            text from its position to its line end
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "src/dict/index_file.h"
#include "src/dict/wnndict_record.h"

namespace {

std::mt19937_64 rng;

size_t Pick(size_t n) { return size_t(rng() % n); }
bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

// A pick from 0..n-1 where k comes about as often as 1/(k+1): the shape of
// word frequencies.
size_t Zipf(size_t n) {
  double u = std::uniform_real_distribution<double>(0, 1)(rng);
  return std::min(n - 1, size_t(std::pow(double(n) + 1, u)) - 1);
}

// A pick from 0..n-1 with a hot tenth picked as often as the rest.
size_t Skewed(size_t n) { return Chance(0.5) ? Pick(std::max<size_t>(1, n / 10)) : Pick(n); }

// Hiragana syllables (EUC trail bytes after 0xA4) that readings are made of.
const uint8_t kKana[] = {0xA2, 0xA4, 0xA6, 0xA8, 0xAA, 0xAB, 0xAD, 0xAF, 0xB1, 0xB3, 0xB5, 0xB7, 0xB9, 0xBB,
                         0xBD, 0xBF, 0xC1, 0xC4, 0xC6, 0xC8, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD2, 0xD5,
                         0xD8, 0xDB, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE4, 0xE6, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC,
                         0xED, 0xEF, 0xF3, 0xAC, 0xAE, 0xB0, 0xB2, 0xB4, 0xB6, 0xB8, 0xC0, 0xC7, 0xC9, 0xD0};

std::string Kana(int chars, uint8_t lead = 0xA4) {
  std::string s;
  for (int i = 0; i < chars; ++i) {
    s += char(lead);
    s += char(kKana[Skewed(sizeof kKana)]);
  }
  return s;
}

std::string Kanji(int chars) {
  std::string s;
  for (int i = 0; i < chars; ++i) {
    // Mostly level-1 kanji, a few level-2 ones.
    uint8_t row = Chance(0.9) ? uint8_t(0xB0 + Skewed(31)) : uint8_t(0xD0 + Pick(36));
    s += char(row);
    s += char(0xA1 + Pick(94));
  }
  return s;
}

std::vector<std::string> MakeVocabulary(size_t n) {
  static const char* syl[] = {"ba", "be", "ca", "co", "de", "di", "fa", "ge", "ha", "in", "jo", "ka", "la", "li",
                              "ma", "mo", "ne", "no", "pa", "pe", "ra", "re", "sa", "se", "ta", "ti", "un", "ve",
                              "wa", "er", "st", "th", "ing", "ion", "ous", "ly", "ed", "al"};
  std::vector<std::string> v = {"the", "of", "to", "a", "in", "be", "an", "or", "and", "for", "is", "it"};
  while (v.size() < n) {
    std::string w;
    int k = 1 + int(Pick(4));
    for (int i = 0; i < k; ++i) w += syl[Pick(sizeof syl / sizeof *syl)];
    v.push_back(w);
  }
  return v;
}

std::string Gloss(const std::vector<std::string>& vocab) {
  std::string g;
  int words = 1 + int(Pick(3)) + (Chance(0.2) ? int(Pick(5)) : 0);
  for (int i = 0; i < words; ++i) {
    if (i) g += ' ';
    std::string w = vocab[Zipf(vocab.size())];
    if (Chance(0.05)) w[0] = char(w[0] - 32);
    g += w;
  }
  if (Chance(0.02)) g += " (" + vocab[Zipf(vocab.size())] + ")";
  return g;
}

struct Line {
  std::string head, reading;  // reading empty for kana headwords
};

std::string FoldedKey(const std::string& r) {
  std::string k = r.substr(0, 20);
  for (char& c : k)
    if (uint8_t(c) == 0xA5) c = char(0xA4);
  return k;
}

// The shares of a real 19 MB EUC-JP Japanese-English dictionary: 76% of
// lines with a [reading]; headwords 4.3% hiragana, 25.6% katakana, the rest
// kanji; 2.2 glosses a line, a mean line of 70 bytes (median 59, a longest
// of about 1,800); a three-byte character in 86 of 267,381 lines.
Line RealLine(const std::vector<std::string>& readings) {
  Line l;
  const double kind = std::uniform_real_distribution<double>(0, 1)(rng);
  if (kind < 0.043) {
    l.head = Kana(2 + int(Pick(4)));
  } else if (kind < 0.043 + 0.256) {
    l.head = Kana(2 + int(Pick(5)), 0xA5);
    if (Chance(0.3)) l.head += "\xA1\xBC" + Kana(1 + int(Pick(2)), 0xA5);  // the long-vowel mark
    if (Chance(0.23)) l.reading = Kana(2 + int(Pick(5)));                    // 6% of lines
  } else {
    l.head = Kanji(1 + int(Pick(3)));
    if (Chance(0.1)) l.head += Kana(1 + int(Pick(2)));  // okurigana
    l.reading = readings[Skewed(readings.size())];
  }
  return l;
}

int RealGlosses() {
  int glosses = 1 + int(Pick(2)) + (Chance(0.3) ? int(Pick(5)) : 0);
  if (Chance(0.01)) glosses += 8;   // the long tail
  if (Chance(0.0002)) glosses += 60;  // a few very long lines
  return glosses;
}

bool g_real = true;

int MakeDictionary(long size_mb, unsigned seed, const std::string& dir) {
  rng.seed(seed);
  const size_t target = size_t(size_mb) << 20;
  std::vector<std::string> vocab = MakeVocabulary(30000);
  std::vector<std::string> readings;  // a pool, so that readings are shared
  for (int i = 0; i < 200000; ++i) readings.push_back(Kana(2 + int(Pick(4))));
  std::string out;
  out.reserve(target + 4096);
  std::vector<Line> lines;
  while (out.size() < target) {
    Line l;
    if (!lines.empty() && Chance(0.01)) {
      l = lines[Pick(lines.size())];  // a duplicate headword and reading
    } else if (g_real) {
      l = RealLine(readings);
    } else if (Chance(0.75)) {
      l.head = Kanji(1 + int(Pick(3)));
      if (Chance(0.1)) l.head += Kana(1 + int(Pick(2)));  // okurigana
      l.reading = readings[Skewed(readings.size())];
    } else if (Chance(0.6)) {
      l.head = Kana(2 + int(Pick(4)));
    } else {
      l.head = Kana(2 + int(Pick(4)), 0xA5);
      if (Chance(0.2)) l.head += "\xA1\xBC";  // the long-vowel mark
    }
    std::string text = l.head;
    if (!l.reading.empty()) text += " [" + l.reading + "]";
    text += " /";
    int glosses = 1 + int(Pick(3)) + (Chance(0.25) ? int(Pick(9)) : 0);
    if (Chance(0.01)) glosses += 40;   // long lines
    if (Chance(0.0005)) glosses += 150;  // a few very long ones
    if (g_real) glosses = RealGlosses();
    for (int g = 0; g < glosses; ++g) {
      text += Gloss(vocab);
      if (g_real && Chance(0.7)) {  // real glosses run longer
        text += ' ';
        text += Gloss(vocab);
      }
      if (Chance(g_real ? 0.00015 : 0.001)) text += " \x8F\xB0\xA1";  // a JIS X 0212 character
      text += '/';
    }
    out += text + "\n";
    lines.push_back(std::move(l));
  }
  FILE* f = fopen((dir + "/nomik").c_str(), "wb");
  if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
    perror("nomik");
    return 1;
  }
  // wnndict: most readings with most of their forms, plus some of its own.
  std::map<std::string, std::vector<std::string>> wnn;
  for (const Line& l : lines) {
    if (l.reading.empty() || Chance(0.08)) continue;
    auto& forms = wnn[l.reading];
    if (forms.size() < 60 && Chance(0.9) && std::find(forms.begin(), forms.end(), l.head) == forms.end()) {
      forms.push_back(l.head);
    }
  }
  for (int i = 0; i < 20000; ++i) wnn[Kana(3 + int(Pick(4)))].push_back(Kanji(2));
  std::vector<std::pair<std::string, std::vector<std::string>>> records(wnn.begin(), wnn.end());
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return FoldedKey(a.first) < FoldedKey(b.first); });
  f = fopen((dir + "/wnndict").c_str(), "wb");
  if (!f) {
    perror("wnndict");
    return 1;
  }
  for (const auto& [reading, forms] : records) {
    if (forms.empty()) continue;
    std::string rec;
    wnndict::append_record(rec, reading, forms);
    fwrite(rec.data(), 1, rec.size(), f);
  }
  if (fclose(f) != 0) {
    perror("wnndict");
    return 1;
  }
  return 0;
}

std::string Slurp(const char* name) {
  std::string s;
  FILE* f = fopen(name, "rb");
  if (!f) {
    perror(name);
    exit(1);
  }
  char buf[1 << 16];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  fclose(f);
  return s;
}

int WriteKeys(const char* dict, const char* index) {
  std::string d = Slurp(dict), z = Slurp(index);
  std::string out;
  for (size_t k = 1; k < entries_in(z.size()); ++k) {
    const uint32_t p = entry_of(z, k);
    size_t from = p - 1, to = d.find('\n', from);
    out.append(d, from, (to == d.npos ? d.size() : to) - from);
    out += '\n';
    if (out.size() > (1 << 20)) {
      fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  fwrite(out.data(), 1, out.size(), stdout);
  return fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 5 || argc == 6) && !strcmp(argv[1], "dict")) {
    g_real = argc == 5 || strcmp(argv[5], "old") != 0;
    return MakeDictionary(atol(argv[2]), unsigned(atoi(argv[3])), argv[4]);
  }
  if (argc == 4 && !strcmp(argv[1], "keys")) return WriteKeys(argv[2], argv[3]);
  fprintf(stderr, "usage: razerara-gendata dict SIZE_MB SEED DIR [real|old] | keys DICT INDEX\n");
  return 2;
}
