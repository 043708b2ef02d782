// Shared test helpers: EUC-JP fixtures written as UTF-8, a scratch
// directory per test, and the tool run in-process on captured streams.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text in EUC-JP (fixtures are written in UTF-8 for the reader).
std::string Euc(std::string_view utf8);
// EUC-JP text back in UTF-8, for readable failure messages.
std::string Utf8(std::string_view euc);
// iconv's conversion of the whole text, or nothing when it cannot take it
// whole.
std::optional<std::string> Iconv(std::string_view in, const char* to, const char* from);

std::string ReadFile(const std::string& name);
void WriteFile(const std::string& name, std::string_view content);
bool FileExists(const std::string& name);

// A fresh directory that is the current directory while the object lives.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_, old_;
};

// Numbers for generated fixtures, the same on every machine for a seed:
// rng(n) is below n.
struct Rng {
  uint64_t s;
  uint32_t operator()(uint32_t n) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t((s >> 33) % n);
  }
};

// The image position (file offset + 1) of the n-th occurrence of what.
uint32_t PosOf(std::string_view dict, std::string_view what, int n = 0);
// Index file bytes: entry 0 holds the length, then the positions as given.
std::string IndexBytes(uint32_t length, const std::vector<uint32_t>& positions);
// Index file bytes of exactly these entries, entry 0 first.
std::string Entries(const std::vector<uint32_t>& entries);
// The positions in the order the index builder keeps them, by a plain
// reading of its rule written here: the 20 bytes from each position, every
// byte from the line's newline on taken as 0, A-Z as a-z and 0xA5 as
// 0xA4, compared unsigned; equal keys by position.
std::vector<uint32_t> InBuilderOrder(std::string_view dict, std::vector<uint32_t> positions);
// True where an index entry may stand: at a line start, right after "[",
// or at a byte that is no blank, slash, bracket or newline.
bool MayStartWord(std::string_view dict, uint32_t pos);
// Writes nomik and a nomik.zri holding exactly these positions.
void WriteDictionary(std::string_view dict, const std::vector<uint32_t>& positions);
// Writes nomik and the index razerara-index would build for it.
void WriteIndexedDictionary(std::string_view dict);

struct RunResult {
  int status;
  std::string out, err;
  long peak_kb = 0;  // a child's peak memory (RunProgram)
};
// Runs the whole tool in-process with the keys as its standard input.
RunResult RunTool(std::string keys);
// Runs the function of the key (m, p, s, d or h) in-process as the menu
// runs it, the rest of the keys as its answers, on nomik and a nomik.zri
// that holds the entries the test chose: the index is loaded as check
// loads it, not held to the text's counts of words, so that a test can show
// a function's rule on a few entries. The walks' own checks still apply;
// every entry must point inside the text. The console holds no menu.
RunResult RunOnChosenEntries(std::string keys);
// nomik and such a nomik.zri, loaded so.
class Console;
class Dictionary;
Dictionary LoadChosenEntries(Console& con);
// The same for a run that must fail: the message on the error stream and
// status 1; the result for further checks.
RunResult ExpectToolFails(const std::string& keys, const std::string& err);

// Runs a program with the input on its standard input and collects its
// output streams; the status is the exit status, or 128 + the signal, and
// its peak memory by its own accounting.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input);

extern const char* const kRazerara;       // path of the built razerara
extern const char* const kRazeraraIndex;  // path of the built razerara-index
extern const char* const kRazeraraWnndict;  // path of the built razerara-wnndict

// What the menu prints before the key, and the loading line after it.
extern const std::string kMenu;
extern const std::string kLoading;
