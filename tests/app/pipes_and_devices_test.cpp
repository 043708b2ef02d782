// Every tool reads its inputs from a pipe or FIFO as from a regular file,
// and writes "-", /dev/stdout (also when it is a pipe) and a FIFO directly:
// the same bytes each way, nothing left behind.
#include <dirent.h>

#include "helpers.h"

namespace {

const std::string kSample = RAZERARA_SAMPLE_DIR;

// Runs a shell command line in the current directory; its status and what
// it printed on each stream.
RunResult Shell(const std::string& cmd) { return RunProgram({"/bin/sh", "-c", cmd}, ""); }

std::string Q(const std::string& s) { return "'" + s + "'"; }

// The names in the current directory that begin with a dot: temporaries.
std::vector<std::string> Temporaries() {
  std::vector<std::string> names;
  DIR* d = opendir(".");
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != ".." && n[0] == '.') names.push_back(n);
  }
  closedir(d);
  return names;
}

struct Way {
  const char* name;
  std::string command;  // writes the output to `got`, in one way or another
};

// Each way of giving the output gives the bytes of the regular file.
void ExpectEveryWayAlike(const std::string& regular, const std::string& expected_file, const std::vector<Way>& ways) {
  RunResult r = Shell(regular);
  ASSERT_EQ(r.status, 0) << regular << "\n" << r.err;
  const std::string expected = ReadFile(expected_file);
  ASSERT_FALSE(expected.empty()) << regular;
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    unlink("got");
    r = Shell(w.command);
    EXPECT_EQ(r.status, 0) << w.command << "\n" << r.err;
    EXPECT_EQ(ReadFile("got"), expected) << w.command;
    EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << w.command;
  }
}

void CopySample() {
  for (const char* f : {"nomik", "nomik.zri", "wnndict"}) WriteFile(f, ReadFile(kSample + "/" + f));
}

TEST(PipesAndDevices, Razerara) {
  ScratchDir dir;
  CopySample();
  const std::string tool = Q(kRazerara) + " -q";
  ASSERT_EQ(Shell("mkfifo in.fifo index.fifo out.fifo").status, 0);
  for (const char* command : {"print", "duplicates", "duplicate-kana", "count-chars", "missing-from-wnn"}) {
    SCOPED_TRACE(command);
    const std::string c = command;
    std::vector<Way> ways = {
        {"-", tool + " -o - " + c + " > got"},
        {"/dev/stdout to a pipe", tool + " -o /dev/stdout " + c + " | cat > got"},
        {"a FIFO as output", "cat out.fifo > got & " + tool + " -o out.fifo " + c + "; wait"},
        {"the dictionary from a pipe", "cat nomik | " + tool + " --dict /dev/stdin --index nomik.zri -o got " + c},
        {"wnndict from a pipe", "cat wnndict | " + tool + " --wnndict /dev/stdin -o got " + c},
    };
    // count-chars reads no index.
    if (c != "count-chars") {
      ways.push_back({"the dictionary and index from FIFOs", "cat nomik > in.fifo & cat nomik.zri > index.fifo & " +
                                                                tool + " --dict in.fifo --index index.fifo -o got " +
                                                                c + "; wait"});
      ways.push_back({"the index from a pipe", "cat nomik.zri | " + tool + " --index /dev/stdin -o got " + c});
    }
    ExpectEveryWayAlike(tool + " " + c + " -o expected", "expected", ways);
  }
  // sort's -o is the prefix of a set of files; "-" is all of its lines on
  // standard output.
  ExpectEveryWayAlike(tool + " -o - sort > expected", "expected",
                      {
                          {"the index from a pipe", "cat nomik.zri | " + tool + " --index /dev/stdin -o - sort > got"},
                          {"the dictionary from a pipe", "cat nomik | " + tool + " --dict /dev/stdin --index nomik.zri -o - sort > got"},
                      });
}

TEST(PipesAndDevices, RazeraraIndex) {
  ScratchDir dir;
  CopySample();
  const std::string tool = Q(kRazeraraIndex);
  ASSERT_EQ(Shell("mkfifo in.fifo out.fifo").status, 0);
  ExpectEveryWayAlike(tool + " nomik expected", "expected",
                      {
                          {"-", tool + " nomik - > got"},
                          {"/dev/stdout to a pipe", tool + " nomik /dev/stdout | cat > got"},
                          {"a FIFO as output", "cat out.fifo > got & " + tool + " nomik out.fifo; wait"},
                          {"the dictionary from a pipe", "cat nomik | " + tool + " /dev/stdin got"},
                          {"the dictionary from a FIFO", "cat nomik > in.fifo & " + tool + " in.fifo got; wait"},
                      });
  EXPECT_EQ(ReadFile("expected"), ReadFile("nomik.zri")) << "the index shipped is the one built";
}

TEST(PipesAndDevices, RazeraraWnndict) {
  ScratchDir dir;
  CopySample();
  WriteFile("mydict.add", Euc("あい /愛/\r\nかな /仮名/\r\n"));
  const std::string tool = Q(kRazeraraWnndict);
  ASSERT_EQ(Shell("mkfifo in.fifo out.fifo").status, 0);
  for (const char* command : {"to-skk", "sort"}) {
    SCOPED_TRACE(command);
    const std::string c = std::string(" ") + command;
    const std::string in = std::string(command) == "sort" ? " wnndict" : " mydict.add";
    ExpectEveryWayAlike(tool + c + in + " expected", "expected",
                        {
                            {"-", tool + c + in + " - > got"},
                            {"/dev/stdout to a pipe", tool + c + in + " /dev/stdout | cat > got"},
                            {"a FIFO as output", "cat out.fifo > got & " + tool + c + in + " out.fifo; wait"},
                            {"the input from a pipe", "cat" + in + " | " + tool + c + " /dev/stdin got"},
                            {"the input from a FIFO", "cat" + in + " > in.fifo & " + tool + c + " in.fifo got; wait"},
                        });
  }
  RunResult r = Shell("cat wnndict | " + Q(kRazeraraWnndict) + " check /dev/stdin");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "sorted\n");
  EXPECT_FALSE(FileExists("-")) << "- is standard output, not a file";
}

}  // namespace

namespace {

// An endless index (a device) is read no further than an index of the
// text could reach, 4 bytes a byte and entry 0, and refused.
TEST(PipesAndDevices, AnEndlessIndexIsReadNoFurtherThanTheTextAllows) {
  ScratchDir dir;
  WriteFile("nomik", "cat /neko/\n");
  const RunResult r = RunProgram({kRazerara, "-q", "--index", "/dev/zero", "print", "-o", "-"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara: /dev/zero was made for a dictionary of 0 bytes, but nomik holds 11! Rebuild it with "
                   "razerara-index nomik /dev/zero.\n");
  EXPECT_LT(r.peak_kb, 100 * 1024) << "no more memory than the text allows";
}

}  // namespace
