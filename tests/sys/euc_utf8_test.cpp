// The EUC-JP tables against the C library's iconv, character by character,
// and the UTF-8 writer fed in pieces of every size against iconv's
// conversion of the whole.
#include <sys/uio.h>

#include "helpers.h"
#include "src/sys/euc_utf8.h"
#include "src/sys/utf8_writer.h"

namespace {

// Where two long texts first differ, for a short failure message.
size_t FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i == a.size() && i == b.size() ? std::string::npos : i;
}

// iconv's UTF-8 of the bytes, or "" when it takes them not whole.
std::string IconvUtf8(const std::string& euc) { return Iconv(euc, "UTF-8", "EUC-JP").value_or(""); }

std::string OursUtf8(const std::string& euc) {
  std::string out(euc.size() * 3 + 16, '\0');
  size_t taken = 0, replaced = 0;
  const size_t n = euc_utf8::to_utf8(euc_utf8::tables(), reinterpret_cast<const uint8_t*>(euc.data()), euc.size(),
                                     true, reinterpret_cast<uint8_t*>(out.data()), taken, replaced);
  return replaced ? "" : out.substr(0, n);
}

std::string OursEuc(const std::string& utf8) {
  std::string out(utf8.size() * 2 + 16, '\0');
  bool fault = false;
  const size_t n = euc_utf8::to_euc(euc_utf8::tables(), reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(),
                                    reinterpret_cast<uint8_t*>(out.data()), [&](const euc_utf8::Fault&) { fault = true; });
  return fault ? "" : out.substr(0, n);
}

// Every EUC-JP character there can be: single bytes, pairs, 0x8E and 0x8F forms.
std::vector<std::string> AllCharacters() {
  std::vector<std::string> all;
  for (int c = 0x80; c < 0x100; ++c) all.push_back(std::string(1, char(c)));
  for (int a = 0xA1; a < 0xFF; ++a) {
    for (int b = 0xA1; b < 0xFF; ++b) {
      all.push_back({char(a), char(b)});
      all.push_back({char(0x8F), char(a), char(b)});
    }
    all.push_back({char(0x8E), char(a)});
  }
  return all;
}

TEST(EucUtf8, EveryCharacterAsIconvWritesIt) {
  size_t mapped = 0;
  for (const std::string& c : AllCharacters()) {
    const std::string theirs = IconvUtf8(c);
    ASSERT_EQ(OursUtf8(c), theirs) << "EUC-JP " << std::hex << (unsigned char)c[0];
    mapped += !theirs.empty();
  }
  EXPECT_GT(mapped, 12000u);  // JIS X 0208 and 0212 both
}

TEST(EucUtf8, EveryCharacterReadsBackButWhereTheTablesDisagree) {
  // FULLWIDTH TILDE is the WAVE DASH's Windows form: the JIS X 0212 tilde
  // written as it comes back as the WAVE DASH.
  const std::map<std::string, std::string> elsewhere = {{"\x8F\xA2\xB7", "\xA1\xC1"}};
  for (const std::string& c : AllCharacters()) {
    const std::string utf8 = IconvUtf8(c);
    if (utf8.empty()) continue;
    const auto e = elsewhere.find(c);
    EXPECT_EQ(OursEuc(utf8), e == elsewhere.end() ? c : e->second) << utf8;
  }
  // The Windows forms, each the JIS character it stands for.
  const std::vector<std::pair<std::string, std::string>> windows = {
      {"\uFF5E", "\xA1\xC1"}, {"\u2225", "\xA1\xC2"}, {"\uFF0D", "\xA1\xDD"}, {"\uFFE0", "\xA1\xF1"},
      {"\uFFE1", "\xA1\xF2"}, {"\uFFE2", "\xA2\xCC"}, {"\u2014", "\xA1\xBD"}, {"\uFFE4", "\x8F\xA2\xC3"},
      {"\u00A5", "\xA1\xEF"}, {"\u203E", "\xA1\xB1"}};
  for (const auto& [form, euc] : windows) EXPECT_EQ(OursEuc(form), euc) << form;
  EXPECT_EQ(OursEuc("\U0001F600"), "");
  EXPECT_EQ(OursEuc("\u20AC"), "");
}

TEST(EucUtf8, TheWriterFedInPiecesWritesWhatIconvMakesOfTheWhole) {
  Rng rng{7};
  const std::vector<std::string> pieces = {"a", "word ", "\r\n", "\r", "\n", Euc("漢字"), Euc("かな"), "\x8E\xB1",
                                           "\x8F\xAB\xB1", "0123456789abcdefghijklmnop"};
  std::string euc;
  while (euc.size() < 300000) euc += pieces[rng(uint32_t(pieces.size()))];
  // iconv's UTF-8, each CR that comes right before a LF left out.
  const std::string whole = Utf8(euc);
  std::string expected;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (!(whole[i] == '\r' && i + 1 < whole.size() && whole[i + 1] == '\n')) expected += whole[i];
  }
  // Fed in pieces of random sizes, cutting characters and CR LF anywhere.
  Utf8Writer w;
  std::string got;
  for (size_t at = 0; at < euc.size();) {
    const size_t n = std::min(euc.size() - at, size_t(rng(7) == 0 ? 70000 : rng(9)));
    w.feed(euc.data() + at, n, false, [&](const char* p, size_t k) { got.append(p, k); });
    at += n;
  }
  w.feed("", 0, true, [&](const char* p, size_t k) { got.append(p, k); });
  EXPECT_EQ(FirstDifference(got, expected), std::string::npos) << "fed in pieces";
  EXPECT_EQ(w.replaced(), 0u);
  // As the output files give it: many pieces at once, their middles on the cores.
  spread_conversions([](unsigned n, const std::function<void(unsigned)>& job) {
    for (unsigned k = n; k-- > 0;) job(k);  // in another order than their own
  }, 4);
  Utf8Writer many;
  got.clear();
  std::vector<iovec> v;
  for (size_t at = 0; at < euc.size();) {
    const size_t n = std::min(euc.size() - at, size_t(1 + rng(100000)));
    v.push_back({euc.data() + at, n});
    at += n;
  }
  many.feed_pieces(v.data(), v.size(), [&](std::vector<iovec>& out) {
    for (const iovec& o : out) got.append(static_cast<const char*>(o.iov_base), o.iov_len);
  });
  many.feed("", 0, true, [&](const char* p, size_t k) { got.append(p, k); });
  spread_conversions(nullptr, 1);
  EXPECT_EQ(FirstDifference(got, expected), std::string::npos) << "many pieces at once";
  // A byte that is no EUC-JP is U+FFFD, counted.
  EXPECT_EQ(utf8_text("a\xA1z\x8E"), "a\xEF\xBF\xBDz\xEF\xBF\xBD");
  size_t replaced = 0;
  utf8_text("\xFF\xFF", &replaced);
  EXPECT_EQ(replaced, 2u);
}

}  // namespace
