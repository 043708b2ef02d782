// merge and merge-file: each kind of submitted line and what becomes of it,
// the index always the one the builder makes of the new dictionary; merge
// held to diff on random dictionaries; merge-file through a real git merge.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "helpers.h"
#include "src/dict/index_builder.h"

namespace {

// A dictionary in headword order (bytes of the headword), with a header.
const std::string kDict =
    "# my dictionary\n"
    "cat /neko/\n"
    "dog /inu/\n"
    "亜 [あ] /sub-/\n"
    "山 [やま] /mountain/hill/\n"
    "川 [かわ] /river/\n";

// The index file the builder makes of the text on disk.
std::string FreshIndex(const std::string& name = "nomik") { return build_index_file(ReadFile(name), false); }

RunResult Merge(std::vector<std::string> args, const std::string& input = "") {
  std::vector<std::string> argv = {kRazerara, "-q", "--utf8", "merge"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, input);
}

struct Case {
  const char* name;
  std::string submitted;
  std::string report;    // standard output
  std::string merged;    // the dictionary after
};

TEST(Merge, EachKindOfSubmittedLine) {
  const Case cases[] = {
      {"a line already there", "cat /neko/\n",
       "subs:1: already there: cat /neko/\n0 added, 0 glosses added, 1 already there, 0 refused\n", kDict},
      {"glosses already there, in another line's words", "山 [やま] /hill/\n",
       "subs:1: already there: 山 [やま] /hill/\n0 added, 0 glosses added, 1 already there, 0 refused\n", kDict},
      {"new glosses of a key", "山 [やま] /hill/peak/\n",
       "subs:1: glosses added: 山 [やま] /peak/\n0 added, 1 glosses added, 0 already there, 0 refused\n",
       "# my dictionary\ncat /neko/\ndog /inu/\n亜 [あ] /sub-/\n山 [やま] /mountain/hill/peak/\n川 [かわ] /river/\n"},
      {"new keys in headword order, the header first",
       "ant /ari/\nzebra /shimauma/\n亜 [つぐ] /next/\n",
       "subs:1: added: ant /ari/\nsubs:2: added: zebra /shimauma/\nsubs:3: added: 亜 [つぐ] /next/\n"
       "3 added, 0 glosses added, 0 already there, 0 refused\n",
       "# my dictionary\nant /ari/\ncat /neko/\ndog /inu/\nzebra /shimauma/\n亜 [あ] /sub-/\n亜 [つぐ] /next/\n"
       "山 [やま] /mountain/hill/\n川 [かわ] /river/\n"},
      {"a new key, then its glosses again and more", "bird /tori/\nbird /tori/fowl/\n",
       "subs:1: added: bird /tori/\nsubs:2: glosses added: bird /fowl/\n"
       "1 added, 1 glosses added, 0 already there, 0 refused\n",
       "# my dictionary\nbird /tori/fowl/\ncat /neko/\ndog /inu/\n亜 [あ] /sub-/\n山 [やま] /mountain/hill/\n川 [かわ] /river/\n"},
      {"an empty submission", "", "0 added, 0 glosses added, 0 already there, 0 refused\n", kDict},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteIndexedDictionary(Euc(kDict));
    WriteFile("subs", Euc(c.submitted));
    const RunResult r = Merge({"subs"});
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.report) << c.name;
    EXPECT_EQ(Utf8(ReadFile("nomik")), c.merged) << c.name;
    EXPECT_TRUE(ReadFile("nomik.zri") == FreshIndex()) << c.name;
    // Merging the same lines again changes nothing.
    const std::string once = ReadFile("nomik");
    ASSERT_EQ(Merge({"subs"}).status, 0);
    EXPECT_EQ(ReadFile("nomik"), once) << c.name;
  }
}

// A line with an error: nothing written, the finding at its line and
// column; with --skip-bad the rest is merged.
TEST(Merge, LinesWithErrors) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc(kDict));
  const std::string old_index = ReadFile("nomik.zri");
  WriteFile("subs", "ant /ari/\nbad line without glosses\n");
  RunResult r = Merge({"subs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("subs:2:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("razerara: subs: 1 line with errors: nothing merged (--skip-bad merges the rest)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Utf8(ReadFile("nomik")), kDict);
  EXPECT_EQ(ReadFile("nomik.zri"), old_index);
  r = Merge({"--skip-bad", "subs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("subs:2: refused: bad line without glosses"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 added, 0 glosses added, 0 already there, 1 refused\n"), std::string::npos) << r.out;
  EXPECT_NE(Utf8(ReadFile("nomik")).find("ant /ari/\ncat"), std::string::npos);
  EXPECT_TRUE(ReadFile("nomik.zri") == FreshIndex());
}

// --dry-run writes nothing; -o writes elsewhere and leaves the inputs; the
// submissions may come on standard input, in UTF-8.
TEST(Merge, DryRunOtherOutputAndStandardInput) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc(kDict));
  const std::string old_index = ReadFile("nomik.zri");
  RunResult r = Merge({"--dry-run", "-"}, "ant /ari/\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "standard input:1: added: ant /ari/\n1 added, 0 glosses added, 0 already there, 0 refused (dry run: nothing written)\n");
  EXPECT_EQ(Utf8(ReadFile("nomik")), kDict);
  r = Merge({"-o", "merged", "-"}, "川 [かわ] /stream/\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Utf8(ReadFile("nomik")), kDict);
  EXPECT_EQ(ReadFile("nomik.zri"), old_index);
  EXPECT_NE(Utf8(ReadFile("merged")).find("川 [かわ] /river/stream/\n"), std::string::npos);
  EXPECT_TRUE(ReadFile("merged.zri") == FreshIndex("merged"));
  // An index cut short after its last whole entry reads as a good one up
  // to there: the merge, which reads all of it, refuses it and writes
  // nothing.
  WriteFile("nomik.zri", old_index.substr(0, old_index.size() - 4));
  r = Merge({"-"}, "ant /ari/\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Rebuild it with razerara-index"), std::string::npos) << r.err;
  EXPECT_EQ(Utf8(ReadFile("nomik")), kDict);
  // A stale index is refused, as by every command.
  WriteFile("nomik.zri", old_index);
  WriteFile("nomik", Euc(kDict + "空 [そら] /sky/\n"));
  r = Merge({"-"}, "ant /ari/\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Rebuild it with razerara-index"), std::string::npos) << r.err;
}

// A UTF-8 dictionary stays UTF-8, with its index of UTF-8 positions.
TEST(Merge, Utf8Dictionary) {
  ScratchDir dir;
  WriteFile("nomik", kDict);
  ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
  WriteFile("subs", Euc("川 [かわ] /stream/\nant /ari/\n"));
  const RunResult r = Merge({"subs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("nomik"),
            "# my dictionary\nant /ari/\ncat /neko/\ndog /inu/\n亜 [あ] /sub-/\n山 [やま] /mountain/hill/\n川 [かわ] /river/stream/\n");
  EXPECT_TRUE(ReadFile("nomik.zri") == build_index_file(ReadFile("nomik"), false, InputEncoding::Utf8));
}

// Random dictionaries and submissions: diff of the result against the old
// says exactly what merge said it did, and the index is the builder's.
TEST(Merge, WhatDiffSaysIsWhatMergeDid) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    ScratchDir dir;
    Rng rng{seed};
    auto word = [&] {
      std::string w;
      for (uint32_t k = 0, n = 1 + rng(3); k < n; ++k) w += char('a' + rng(6));
      return w;
    };
    std::map<std::string, std::set<std::string>> entries;
    for (int k = 0; k < 300; ++k) entries[word() + (rng(3) == 0 ? " [" + word() + "]" : "")].insert(word());
    std::string dict;
    for (const auto& [key, glosses] : entries) {
      dict += key + " /";
      for (const std::string& g : glosses) dict += g + "/";
      dict += "\n";
    }
    WriteIndexedDictionary(dict);
    std::string subs;
    for (int k = 0; k < 60; ++k) {
      auto it = entries.begin();
      std::advance(it, rng(uint32_t(entries.size())));
      const std::string key = rng(3) == 0 ? word() : it->first;
      subs += key + " /" + word() + "/" + (rng(2) ? word() + "/" : "") + "\n";
    }
    WriteFile("subs", subs);
    WriteFile("old", dict);
    const RunResult m = Merge({"subs"});
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_TRUE(ReadFile("nomik.zri") == FreshIndex()) << "seed " << seed;
    // Merge's keys added and keys given glosses, against diff's.
    std::set<std::string> added, glossed;
    for (size_t at = 0; at < m.out.size();) {
      const size_t nl = m.out.find('\n', at);
      const std::string line = m.out.substr(at, nl - at);
      at = nl + 1;
      const size_t a = line.find(": added: "), g = line.find(": glosses added: ");
      if (a != std::string::npos) added.insert(line.substr(a + 9, line.find(" /", a) - a - 9));
      if (g != std::string::npos) {
        const std::string key = line.substr(g + 17, line.find(" /", g) - g - 17);
        if (!added.count(key)) glossed.insert(key);
      }
    }
    const RunResult d = RunProgram({kRazerara, "diff", "old", "nomik"}, "");
    EXPECT_EQ(d.status, added.empty() && glossed.empty() ? 0 : 1) << d.err;
    std::set<std::string> diff_added, diff_changed;
    for (size_t at = 0; at < d.out.size();) {
      const size_t nl = d.out.find('\n', at);
      const std::string line = d.out.substr(at, nl - at);
      at = nl + 1;
      const std::string key = line.substr(2, line.find(" /", 2) - 2);
      if (line.starts_with("+ ")) diff_added.insert(key);
      else if (line.starts_with("~ ")) diff_changed.insert(key.substr(0, key.find(" +/")));
      else ADD_FAILURE() << "diff says " << line;
    }
    EXPECT_EQ(diff_added, added) << "seed " << seed;
    EXPECT_EQ(diff_changed, glossed) << "seed " << seed;
    // The same submissions again: all already there.
    const std::string once = ReadFile("nomik");
    ASSERT_EQ(Merge({"subs"}).status, 0);
    EXPECT_EQ(ReadFile("nomik"), once);
  }
}

// A signal at any moment of a merge leaves the old set or the new one,
// each dictionary with its own index.
TEST(Merge, SignalLeavesOneWholeSet) {
  std::string dict;
  for (int k = 0; k < 200000; ++k) dict += "w" + std::to_string(100000 + k) + " /x/\n";
  for (int trial = 0; trial < 8; ++trial) {
    ScratchDir dir;
    WriteIndexedDictionary(dict);
    const std::string old_index = ReadFile("nomik.zri");
    WriteFile("subs", "w1500000 /y/\nw1000005 /z/\n");
    const pid_t pid = fork();
    if (pid == 0) {
      execl(kRazerara, kRazerara, "-q", "merge", "subs", (char*)nullptr);
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 * trial));
    kill(pid, SIGTERM);
    int ws = 0;
    waitpid(pid, &ws, 0);
    const std::string now = ReadFile("nomik");
    if (now == dict) {
      EXPECT_EQ(ReadFile("nomik.zri"), old_index) << "trial " << trial;
    } else {
      EXPECT_NE(now.find("w100000 /x/\nw1000005 /z/\nw100001 /x/\n"), std::string::npos) << "trial " << trial;
      EXPECT_NE(now.find("w150000 /x/\nw1500000 /y/\nw150001 /x/\n"), std::string::npos) << "trial " << trial;
      EXPECT_EQ(now.size(), dict.size() + 26) << "trial " << trial;
      EXPECT_TRUE(ReadFile("nomik.zri") == FreshIndex()) << "trial " << trial;
    }
  }
}

// merge-file: a table of three versions and what the merge makes of them.
TEST(MergeFile, ThreeVersions) {
  const std::string base = "a /one/\nb /two/\nc /three/\n";
  const struct {
    const char* name;
    std::string ours, theirs;
    int status;
    std::string merged;
  } cases[] = {
      {"a gloss beside an entry put in right after it", "a /one/\nb /two/deux/\nc /three/\n",
       "a /one/\nb /two/\nbb /new/\nc /three/\n", 0, "a /one/\nb /two/deux/\nbb /new/\nc /three/\n"},
      {"both the same edit", "a /one/\nb /2/\nc /three/\n", "a /one/\nb /2/\nc /three/\n", 0,
       "a /one/\nb /2/\nc /three/\n"},
      {"an entry removed on one side, another edited on the other", "a /one/\nc /three/\n",
       "a /one/\nb /two/\nc /three/drei/\n", 0, "a /one/\nc /three/drei/\n"},
      {"one entry edited two ways", "a /one/\nb /zwei/\nc /three/\n", "a /one/\nb /deux/\nc /three/\n", 1,
       "a /one/\n<<<<<<< ours\nb /zwei/\n=======\nb /deux/\n>>>>>>> theirs\nc /three/\n"},
      {"removed on one side, edited on the other", "a /one/\nc /three/\n", "a /one/\nb /deux/\nc /three/\n", 1,
       "a /one/\n<<<<<<< ours\n=======\nb /deux/\n>>>>>>> theirs\nc /three/\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFile("base", base);
    WriteFile("ours", c.ours);
    WriteFile("theirs", c.theirs);
    const RunResult r = RunProgram({kRazerara, "merge-file", "base", "ours", "theirs"}, "");
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(ReadFile("ours"), c.merged) << c.name;
  }
}

// Through a real git merge, as its merge driver.
TEST(MergeFile, AsGitsMergeDriver) {
  ScratchDir dir;
  auto git = [&](const std::string& args) {
    return RunProgram({"/bin/sh", "-c", "git -c user.email=t@t -c user.name=t " + args + " 2>&1"}, "");
  };
  if (git("--version").status != 0) GTEST_SKIP() << "no git here";
  ASSERT_EQ(git("init -q -b main .").status, 0);
  WriteFile(".gitattributes", "nomik merge=nomik\n");
  ASSERT_EQ(git(std::string("config merge.nomik.driver '") + kRazerara + " merge-file %O %A %B'").status, 0);
  WriteFile("nomik", Euc("a /one/\nb /two/\nc /three/\n"));
  ASSERT_EQ(git("add . && git commit -qm base").status, 0);
  ASSERT_EQ(git("checkout -qb side").status, 0);
  WriteFile("nomik", Euc("a /one/\nb /two/\nbb /新/\nc /three/\n"));
  ASSERT_EQ(git("commit -qam side").status, 0);
  ASSERT_EQ(git("checkout -q main").status, 0);
  WriteFile("nomik", Euc("a /one/\nb /two/deux/\nc /three/\n"));
  ASSERT_EQ(git("commit -qam main").status, 0);
  RunResult r = git("merge -q side -m merged");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Utf8(ReadFile("nomik")), "a /one/\nb /two/deux/\nbb /新/\nc /three/\n");
  // One entry edited two ways: markers around that entry alone.
  ASSERT_EQ(git("checkout -qb other HEAD~1").status, 0);
  WriteFile("nomik", Euc("a /uno/\nb /two/deux/\nc /three/\n"));
  ASSERT_EQ(git("commit -qam other").status, 0);
  ASSERT_EQ(git("checkout -q main").status, 0);
  WriteFile("nomik", Euc("a /eins/\nb /two/deux/\nbb /新/\nc /three/\n"));
  ASSERT_EQ(git("commit -qam main2").status, 0);
  r = git("merge -q other -m merged2");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_EQ(Utf8(ReadFile("nomik")),
            "<<<<<<< ours\na /eins/\n=======\na /uno/\n>>>>>>> theirs\nb /two/deux/\nbb /新/\nc /three/\n");
  // git diff through razerara diff, by the README's line.
  ASSERT_EQ(git("merge --abort").status, 0);
  WriteFile(".gitattributes", "nomik merge=nomik diff=nomik\n");
  ASSERT_EQ(git(std::string("config diff.nomik.command 'sh -c \"") + kRazerara +
                " --utf8 diff \\\"\\$2\\\" \\\"\\$5\\\"; [ \\$? -le 1 ]\" --'")
                .status,
            0);
  WriteFile("nomik", Euc("a /eins/\nb /two/deux/\nbb /新/\nc /three/four/\n"));
  r = git("diff -- nomik");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "~ c +/four/\n");
}

}  // namespace
