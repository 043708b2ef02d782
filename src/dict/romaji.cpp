// The syllables of romaji, longest first, and the walk over a word.
#include "src/dict/romaji.h"

#include <cctype>
#include <unordered_map>

namespace {

// Turns a romaji word into hiragana in one pass from left to right over a lower-case copy. At each
// position the rules for っ and ん come first, and what they leave is looked up in a table of
// syllables. The table is built on the first call, and its keys are one to three bytes long, which
// the look-up loop relies on. One letter that nothing takes makes the whole word fail.
const std::unordered_map<std::string_view, const char*>& syllables() {
  static const std::unordered_map<std::string_view, const char*> table = {
      {"a", "あ"}, {"i", "い"}, {"u", "う"}, {"e", "え"}, {"o", "お"},
      {"ka", "か"}, {"ki", "き"}, {"ku", "く"}, {"ke", "け"}, {"ko", "こ"},
      {"ga", "が"}, {"gi", "ぎ"}, {"gu", "ぐ"}, {"ge", "げ"}, {"go", "ご"},
      {"sa", "さ"}, {"si", "し"}, {"shi", "し"}, {"su", "す"}, {"se", "せ"}, {"so", "そ"},
      {"za", "ざ"}, {"zi", "じ"}, {"ji", "じ"}, {"zu", "ず"}, {"ze", "ぜ"}, {"zo", "ぞ"},
      {"ta", "た"}, {"ti", "ち"}, {"chi", "ち"}, {"tu", "つ"}, {"tsu", "つ"}, {"te", "て"}, {"to", "と"},
      {"da", "だ"}, {"di", "ぢ"}, {"du", "づ"}, {"de", "で"}, {"do", "ど"},
      {"na", "な"}, {"ni", "に"}, {"nu", "ぬ"}, {"ne", "ね"}, {"no", "の"},
      {"ha", "は"}, {"hi", "ひ"}, {"hu", "ふ"}, {"fu", "ふ"}, {"he", "へ"}, {"ho", "ほ"},
      {"ba", "ば"}, {"bi", "び"}, {"bu", "ぶ"}, {"be", "べ"}, {"bo", "ぼ"},
      {"pa", "ぱ"}, {"pi", "ぴ"}, {"pu", "ぷ"}, {"pe", "ぺ"}, {"po", "ぽ"},
      {"ma", "ま"}, {"mi", "み"}, {"mu", "む"}, {"me", "め"}, {"mo", "も"},
      {"ya", "や"}, {"yu", "ゆ"}, {"yo", "よ"},
      {"ra", "ら"}, {"ri", "り"}, {"ru", "る"}, {"re", "れ"}, {"ro", "ろ"},
      {"wa", "わ"}, {"wo", "を"}, {"n'", "ん"}, {"-", "ー"},
      {"kya", "きゃ"}, {"kyu", "きゅ"}, {"kyo", "きょ"}, {"gya", "ぎゃ"}, {"gyu", "ぎゅ"}, {"gyo", "ぎょ"},
      {"sya", "しゃ"}, {"syu", "しゅ"}, {"syo", "しょ"}, {"sha", "しゃ"}, {"shu", "しゅ"}, {"sho", "しょ"}, {"she", "しぇ"},
      {"zya", "じゃ"}, {"zyu", "じゅ"}, {"zyo", "じょ"}, {"ja", "じゃ"}, {"ju", "じゅ"}, {"jo", "じょ"}, {"je", "じぇ"},
      {"jya", "じゃ"}, {"jyu", "じゅ"}, {"jyo", "じょ"},
      {"tya", "ちゃ"}, {"tyu", "ちゅ"}, {"tyo", "ちょ"}, {"cha", "ちゃ"}, {"chu", "ちゅ"}, {"cho", "ちょ"}, {"che", "ちぇ"},
      {"cya", "ちゃ"}, {"cyu", "ちゅ"}, {"cyo", "ちょ"},
      {"nya", "にゃ"}, {"nyu", "にゅ"}, {"nyo", "にょ"}, {"hya", "ひゃ"}, {"hyu", "ひゅ"}, {"hyo", "ひょ"},
      {"bya", "びゃ"}, {"byu", "びゅ"}, {"byo", "びょ"}, {"pya", "ぴゃ"}, {"pyu", "ぴゅ"}, {"pyo", "ぴょ"},
      {"mya", "みゃ"}, {"myu", "みゅ"}, {"myo", "みょ"}, {"rya", "りゃ"}, {"ryu", "りゅ"}, {"ryo", "りょ"},
      {"fa", "ふぁ"}, {"fi", "ふぃ"}, {"fe", "ふぇ"}, {"fo", "ふぉ"},
  };
  return table;
}

bool is_vowel(char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }

}  // namespace

std::optional<std::string> hiragana_of_romaji(std::string_view word) {
  std::string w;
  // The cast keeps bytes above 0x7F from reaching tolower as negative numbers, for which it is
  // undefined.
  for (char c : word) w += char(std::tolower(static_cast<unsigned char>(c)));
  if (w.empty()) return std::nullopt;
  std::string kana;
  for (size_t i = 0; i < w.size();) {
    const char c = w[i];
    // A doubled consonant (but n) is a small tsu before the syllable; so
    // is the t of "tch".
    if (i + 1 < w.size() && c != 'n' && !is_vowel(c) && std::isalpha(static_cast<unsigned char>(c)) &&
        (w[i + 1] == c || (c == 't' && w[i + 1] == 'c'))) {
      kana += "っ";
      // Only the first letter is used up, and the second must still begin a syllable: "kitte"
      // gives き, っ, て, while "kitt" fails at its last t.
      ++i;
      continue;
    }
    // "nn" is ん; before a vowel or y the second n begins the next
    // syllable (konnichiwa).
    if (c == 'n' && i + 1 < w.size() && w[i + 1] == 'n') {
      kana += "ん";
      // "onna" steps over one n and then reads "na", giving おんな; "shinnbun" steps over both,
      // giving しんぶん.
      i += i + 2 < w.size() && (is_vowel(w[i + 2]) || w[i + 2] == 'y') ? 1 : 2;
      continue;
    }
    // An n before a consonant (but y) or at the end is ん.
    if (c == 'n' && (i + 1 == w.size() || (!is_vowel(w[i + 1]) && w[i + 1] != 'y' && w[i + 1] != 'n' && w[i + 1] != '\''))) {
      // An n before an apostrophe is left to the table's "n'", so "kin'en" becomes きんえん and not
      // きねん.
      kana += "ん";
      ++i;
      continue;
    }
    bool taken = false;
    for (size_t n = 3; n >= 1 && !taken; --n) {
      // substr cuts off at the end of the word, so without this test a shorter key could match and
      // i would move too far.
      if (i + n > w.size()) continue;
      const auto at = syllables().find(std::string_view(w).substr(i, n));
      if (at == syllables().end()) continue;
      kana += at->second;
      i += n;
      taken = true;
    }
    // The kana made so far are dropped, so the caller gets a full conversion or none.
    if (!taken) return std::nullopt;
  }
  return kana;
}
