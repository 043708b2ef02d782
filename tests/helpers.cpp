// Shared test helpers: fixtures, scratch folders, runs of the tools.
#include "helpers.h"

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iconv.h>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/app/menu.h"
#include "src/app/run.h"
#include "src/functions/functions.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_file.h"
#include "src/sys/console.h"

// Tests drive the tools from here in two ways: in-process, through a Console that takes the keys
// and collects the output in strings, and as a child program with its streams on files. The
// dictionary writers put nomik and nomik.zri in the current folder, so a ScratchDir should be
// alive first, or they land wherever the test was started. Positions are 1-based throughout, as in
// the index. A helper that fails mostly reports it with ADD_FAILURE and still returns, so the test
// runs on.
const char* const kRazerara = RAZERARA_BIN;
const char* const kRazeraraIndex = RAZERARA_INDEX_BIN;
const char* const kRazeraraWnndict = RAZERARA_WNNDICT_BIN;

namespace {

std::string Convert(std::string_view in, const char* to, const char* from) {
  const std::optional<std::string> out = Iconv(in, to, from);
  if (!out) ADD_FAILURE() << "iconv cannot convert: " << in;
  return out.value_or("");
}

}  // namespace

// Text that does not convert gives nullopt without failing the test, so a caller can probe for it;
// only a converter that cannot be opened is a failure here.
std::optional<std::string> Iconv(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) {
    ADD_FAILURE() << "iconv_open " << from << " to " << to;
    return std::nullopt;
  }
  // The room must suffice in one call: iconv stops with an error when the output is full, which
  // would read as text that cannot be converted.
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcleft = in.size();
  char* dst = out.data();
  size_t dstleft = out.size();
  const bool whole = iconv(cd, &src, &srcleft, &dst, &dstleft) != size_t(-1) && srcleft == 0;
  iconv_close(cd);
  if (!whole) return std::nullopt;
  out.resize(out.size() - dstleft);
  return out;
}

std::string Euc(std::string_view utf8) { return Convert(utf8, "EUC-JP", "UTF-8"); }
std::string Utf8(std::string_view euc) { return Convert(euc, "UTF-8", "EUC-JP"); }

std::string ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& name, std::string_view content) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(content.data(), std::streamsize(content.size()));
}

bool FileExists(const std::string& name) {
  struct stat sb;
  return stat(name.c_str(), &sb) == 0;
}

// mkdtemp writes the folder's name over the X's, so the template is a writable array. The chdir
// holds for the whole process, so nested ScratchDirs must end in reverse order.
ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/razerara-test-XXXXXX";
  path_ = mkdtemp(tmpl);
  char cwd[4096];
  old_ = getcwd(cwd, sizeof cwd);
  if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "chdir " << path_;
}

ScratchDir::~ScratchDir() {
  if (chdir(old_.c_str()) != 0) ADD_FAILURE() << "chdir back";
  // Permissions come back first, since rm cannot empty a folder a test made unwritable. The status
  // tested is that of rm alone.
  std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
}

// n is how many matches to skip, and matches may overlap: "aa" in "aaa" with n = 1 is found at
// offset 1, so the position is 2.
uint32_t PosOf(std::string_view dict, std::string_view what, int n) {
  size_t at = dict.find(what);
  for (int i = 0; i < n && at != dict.npos; ++i) at = dict.find(what, at + 1);
  if (at == dict.npos) {
    ADD_FAILURE() << "fixture lacks " << Utf8(what);
    return 1;
  }
  return uint32_t(at + 1);
}

// Entry 0 holds the text's length and the words start at entry 1: length 30 with positions 1 and 9
// gives the entries 30, 1, 9.
std::string IndexBytes(uint32_t length, const std::vector<uint32_t>& positions) {
  std::string file;
  append_entry(file, length);
  for (uint32_t p : positions) append_entry(file, p);
  return file;
}

std::string Entries(const std::vector<uint32_t>& entries) {
  return entries.empty() ? "" : IndexBytes(entries[0], {entries.begin() + 1, entries.end()});
}

// Sorts by a key of 20 bytes, cut at the line's end and padded with zeros, so a shorter word comes
// before a longer one it begins. Equal keys go by position: "Ab" at 1 comes before "ab" at 4.
std::vector<uint32_t> InBuilderOrder(std::string_view dict, std::vector<uint32_t> positions) {
  auto key = [&](uint32_t pos) {
    std::string k(20, '\0');
    for (size_t i = 0; i < 20 && pos - 1 + i < dict.size() && dict[pos - 1 + i] != '\n'; ++i) {
      unsigned char c = (unsigned char)dict[pos - 1 + i];
      if (c >= 'A' && c <= 'Z') c = (unsigned char)(c | 0x20);
      // In EUC-JP 0xA5 leads katakana and 0xA4 hiragana, so A5 A2 and A4 A2 share a key. Trail
      // bytes are folded too.
      if (c == 0xA5) c = 0xA4;
      k[i] = char(c);
    }
    return k;
  };
  std::stable_sort(positions.begin(), positions.end(), [&](uint32_t a, uint32_t b) {
    const std::string ka = key(a), kb = key(b);
    const int c = memcmp(ka.data(), kb.data(), 20);  // unsigned bytes
    return c != 0 ? c < 0 : a < b;
  });
  return positions;
}

// At a line's start or after "[" any byte will do; elsewhere a delimiter will not. In "ab /c/"
// position 4, the slash, gives false and position 5 gives true.
bool MayStartWord(std::string_view dict, uint32_t pos) {
  const char before = pos >= 2 ? dict[pos - 2] : '\n';
  const char at = pos - 1 < dict.size() ? dict[pos - 1] : '\n';
  if (before == '\n' || before == '[') return true;
  return at != ' ' && at != '/' && at != '[' && at != ']' && at != '\n';
}

// The positions are written as given, neither sorted nor checked, so a test can make an index that
// does not fit.
void WriteDictionary(std::string_view dict, const std::vector<uint32_t>& positions) {
  WriteFile("nomik", dict);
  WriteFile("nomik.zri", IndexBytes(uint32_t(dict.size()), positions));
}

void WriteIndexedDictionary(std::string_view dict) {
  WriteFile("nomik", dict);
  WriteFile("nomik.zri", build_index_file(dict, false));
}

RunResult RunTool(std::string keys) {
  RunResult r;
  Console con(std::move(keys), &r.out, &r.err);
  r.status = run_menu(con);
  return r;
}

Dictionary LoadChosenEntries(Console& con) {
  DictionaryFiles files;
  files.checks_as_findings = true;
  return load_dictionary(files, con);
}

// The first key picks the function here, without the menu; the rest answers the function's
// questions.
RunResult RunOnChosenEntries(std::string keys) {
  RunResult r;
  const char key = keys.empty() ? 0 : keys[0];
  Console con(keys.empty() ? keys : keys.substr(1), &r.out, &r.err);
  r.status = run_to_end(
      con,
      [&] {
        const Dictionary d = LoadChosenEntries(con);
        for (uint32_t e = 1; e <= d.last_entry; ++e) {
          // The subtraction is unsigned, so an entry of 0 wraps to 4294967295 and is caught along
          // with those past the end.
          if (d.index[e] - 1 >= d.length) ADD_FAILURE() << "entry " << e << " is outside the text";
          // ADD_FAILURE does not leave the function; this return keeps such an entry from reaching
          // the functions below.
          if (d.index[e] - 1 >= d.length) return;
        }
        switch (key) {
          case 'm': return missing_from_wnn(d, {}, con);
          case 'p': {
            OutFile out;
            open_listing(out);
            const std::optional<ListingOptions> options = ask_listing_options(con);
            if (!options) return out.discard();
            return print_listing(d, *options, out, con);
          }
          case 's': return sorted_files(d, {ask_lines_per_file(con)}, con);
          case 'd': return duplicate_entries(d, {}, con);
          case 'h': return duplicate_kana(d, {}, con);
          default: ADD_FAILURE() << "no function of the key " << key;
        }
      });
  return r;
}

RunResult ExpectToolFails(const std::string& keys, const std::string& err) {
  RunResult r = RunTool(keys);
  EXPECT_EQ(r.err, err) << "keys " << keys;
  EXPECT_EQ(r.status, 1) << "keys " << keys;
  return r;
}

// argv[0] must be a path, as execv does not search PATH. Files instead of pipes let the child
// write any amount without blocking on a reader.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input) {
  RunResult r{};
  std::string in = "prog-in", out = "prog-out", err = "prog-err";
  char dir[] = "/tmp/razerara-prog-XXXXXX";
  std::string d = mkdtemp(dir);
  in = d + "/in";
  out = d + "/out";
  err = d + "/err";
  WriteFile(in, input);
  pid_t pid = fork();
  if (pid == 0) {
    int fi = open(in.c_str(), O_RDONLY), fo = open(out.c_str(), O_WRONLY | O_CREAT, 0600),
        fe = open(err.c_str(), O_WRONLY | O_CREAT, 0600);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit keeps the child from flushing its copy of the test's
    // output buffers or running its exit handlers.
    _exit(127);
  }
  int ws = 0;
  struct rusage ru {};
  // wait4 gives the usage of this child alone, so an earlier, larger run does not raise the peak.
  wait4(pid, &ws, 0, &ru);
  // A child ended by a signal gets 128 plus its number: SIGABRT, 6, gives 134.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.peak_kb = ru.ru_maxrss;
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  std::string cmd = "rm -rf '" + d + "'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << d;
  return r;
}

// The menu as the golden run of key d shows it, up to the key: the one
// copy of the menu the tests hold.
std::string MenuFromGolden() {
  const std::string console = ReadFile(std::string(RAZERARA_GOLDEN_DIR) + "/d.console");
  const std::string prompt = "   Function: ";
  const size_t at = console.find(prompt);
  if (at == std::string::npos) ADD_FAILURE() << "no menu in the golden d.console";
  return at == std::string::npos ? std::string() : console.substr(0, at + prompt.size());
}
// A const at namespace scope is otherwise local to its file; this declaration lets other test
// files link to it.
extern const std::string kMenu;
const std::string kMenu = MenuFromGolden();

extern const std::string kLoading;
const std::string kLoading = "\nLoading Dictionary & Index.  Please wait.....\n\n";

