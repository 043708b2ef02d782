// Every menu key on the shipped sample gives the kept golden outputs, byte
// for byte: the files it writes and what it prints (tests/golden/runs).
#include <dirent.h>

#include <fstream>
#include <set>
#include <sstream>

#include "helpers.h"

namespace {

const std::string kGolden = RAZERARA_GOLDEN_DIR;
const std::string kSample = RAZERARA_SAMPLE_DIR;

struct GoldenRun {
  std::string name, keys;
};

// "NAME KEYS" lines; \n in KEYS is a newline.
std::vector<GoldenRun> Runs() {
  std::vector<GoldenRun> runs;
  std::ifstream f(kGolden + "/runs");
  for (std::string name, keys; f >> name >> keys;) {
    for (size_t at; (at = keys.find("\\n")) != keys.npos;) keys.replace(at, 2, "\n");
    runs.push_back({name, keys});
  }
  return runs;
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  if (d) closedir(d);
  return names;
}

TEST(Golden, EveryMenuKeyOnTheSample) {
  const std::vector<GoldenRun> runs = Runs();
  ASSERT_FALSE(runs.empty());
  const std::set<std::string> golden = FilesIn(kGolden);
  for (const GoldenRun& run : runs) {
    ScratchDir dir;
    for (const char* input : {"nomik", "nomik.zri", "wnndict"}) WriteFile(input, ReadFile(kSample + "/" + input));
    RunResult r = RunProgram({kRazerara}, run.keys);
    EXPECT_EQ(r.out + r.err, ReadFile(kGolden + "/" + run.name + ".console")) << run.name;
    // Each file the run wrote is kept, and each kept file was written.
    std::set<std::string> written;
    for (const std::string& f : FilesIn(".")) {
      if (f == "nomik" || f == "nomik.zri" || f == "wnndict") continue;
      written.insert(run.name + "." + f);
      EXPECT_TRUE(ReadFile(f) == ReadFile(kGolden + "/" + run.name + "." + f)) << run.name << ": " << f;
    }
    for (const std::string& g : golden) {
      if (g.rfind(run.name + ".", 0) == 0 && g != run.name + ".console") {
        EXPECT_TRUE(written.count(g)) << run.name << " did not write " << g;
      }
    }
  }
}

}  // namespace
