// Input: every way a file comes in (mapped, read, streamed), as bytes and
// as a text stream, its encoding decided once, and its errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "helpers.h"
#include "src/parallel/input.h"
#include "src/sys/errors.h"

namespace {

// The bytes and the text of one file through Input, whatever kind it is.
struct Read {
  std::string bytes, text;
};

Read ThroughInput(const std::string& name) {
  Input in;
  EXPECT_TRUE(in.try_open(name)) << name;
  Read r;
  r.bytes = std::string(in.bytes());
  r.text = std::string(in.text());
  return r;
}

// The same contents as a regular file and through a FIFO, which tells no
// size and cannot be mapped: both read alike.
TEST(Input, FilesAndPipesReadAlike) {
  const struct {
    const char* name;
    std::string file, text;
  } cases[] = {
      {"plain lines", "a /b/\nc /d/\n", "a /b/\nc /d/\n"},
      {"no final newline", "a /b/", "a /b/"},
      {"carriage returns dropped", "a /b/\r\nc\r\n", "a /b/\nc\n"},
      {"a lone carriage return dropped", "tw\ro\n", "two\n"},
      {"ends at 0x1A", "a /b/\n\x1A" "c /d/\n", "a /b/\n"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFile("f", c.file);
    const Read file = ThroughInput("f");
    EXPECT_EQ(file.bytes, c.file) << c.name;
    EXPECT_EQ(file.text, c.text) << c.name;

    ASSERT_EQ(mkfifo("p", 0600), 0);
    std::thread writer([&] {
      const int fd = open("p", O_WRONLY);
      if (fd >= 0) {
        (void)!write(fd, c.file.data(), c.file.size());
        close(fd);
      }
    });
    const Read pipe = ThroughInput("p");
    writer.join();
    EXPECT_EQ(pipe.bytes, c.file) << c.name << " (FIFO)";
    EXPECT_EQ(pipe.text, c.text) << c.name << " (FIFO)";
  }
}

TEST(Input, MissingFileCannotBeOpened) {
  ScratchDir dir;
  Input in;
  EXPECT_FALSE(in.try_open("nope"));
  EXPECT_EQ(errno, ENOENT);
  try {
    in.open("nope");
    ADD_FAILURE() << "opened";
  } catch (const Failure& f) {
    EXPECT_EQ(f.file, "nope");
    EXPECT_EQ(f.reason, "cannot open: No such file or directory");
  }
}

TEST(Input, ReadErrorNamesTheFile) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("wnndict", 0700), 0);
  Input in;
  ASSERT_TRUE(in.try_open("wnndict"));
  try {
    (void)in.bytes();
    ADD_FAILURE() << "a directory read";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message, "Cannot read wnndict! \n");
    EXPECT_EQ(f.file, "wnndict");
  }
}

// A stream is held no further than asked (an endless device stays bounded).
TEST(Input, StreamStopsPastItsLimit) {
  Input in;
  ASSERT_TRUE(in.try_open("/dev/zero"));
  EXPECT_FALSE(in.regular());
  const size_t got = in.stream(100000).size();
  EXPECT_GT(got, 100000u);
  EXPECT_LE(got, 100000u + 65536u);
}

// The encoding is sniffed on the text as a text stream reads it: a UTF-8
// file whose first window is all carriage returns is still found.
TEST(Input, EncodingIsSniffedOnTheText) {
  ScratchDir dir;
  std::string text(kSniffWindow * 3, '\r');
  text += "\xE6\xBC\xA2\xE5\xAD\x97 /kanji/\n";
  WriteFile("u", text);
  Input in;
  ASSERT_TRUE(in.try_open("u"));
  EXPECT_TRUE(in.reads_utf8(InputEncoding::Sniffed));
  WriteFile("e", "\xB4\xC1\xBB\xFA /kanji/\r\n");
  ASSERT_TRUE(in.try_open("e"));
  EXPECT_FALSE(in.reads_utf8(InputEncoding::Sniffed));
}

// A file large enough to be read in shares by several workers comes back
// whole and in order, into memory at any offset.
TEST(Input, LargeFileReadInSharesComesBackWhole) {
  ScratchDir dir;
  std::string text(size_t(70) << 20, '\0');
  uint64_t x = 88172645463325252ull;
  for (char& c : text) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = char(x);
  }
  WriteFile("big", text);
  std::vector<char> mem(text.size() + 3);
  Input in;
  ASSERT_TRUE(in.try_open("big"));
  in.read_into(mem.data() + 3, text.size());
  EXPECT_TRUE(std::string_view(mem.data() + 3, text.size()) == text);
  // More than the file holds is a short read, and says so.
  std::vector<char> more(text.size() + 12345);
  EXPECT_THROW(in.read_into(more.data(), more.size()), Failure);
}

// A mapped input that shrinks under the run ends it with a message.
TEST(InputDeathTest, FileThatShrinksWhileMappedEndsTheRun) {
  ScratchDir dir;
  std::string text;
  while (text.size() < 200000) text += "word" + std::to_string(text.size()) + " /gloss/\n";
  WriteFile("wnndict", text);
  Input in;
  ASSERT_TRUE(in.try_open("wnndict"));
  const char* p = in.text().data() + 150000;
  EXPECT_EXIT(
      {
        if (truncate("wnndict", 0) != 0) _exit(3);
        volatile char c = *p;
        (void)c;
        _exit(0);
      },
      testing::ExitedWithCode(1), "wnndict changed while it was read!");
}

}  // namespace
