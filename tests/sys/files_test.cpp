// The file layer: output streams, the text-stream translation, mappings.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helpers.h"
#include "src/sys/errors.h"
#include "src/sys/files.h"
#include "src/sys/memory.h"
#include "src/sys/replaced_files.h"

namespace {

// Expects f to end the process with status 1 and the message.
template <class F>
void ExpectEndsWith(F f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no end of the process, expected " << message;
  } catch (const Failure& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, message);
  }
}

TEST(OutFile, TextStreamStoresNewlineAsCrLf) {
  ScratchDir dir;
  OutFile f;
  ASSERT_TRUE(f.open("t", Mode::Text));
  f.write("a\nb\n\nc");
  f.write_plain("d", 1);
  f.newline();
  f.close();
  commit_replacements();
  EXPECT_EQ(ReadFile("t"), "a\r\nb\r\n\r\ncd\r\n");
}

TEST(OutFile, BinaryStreamPassesBytesUnchanged) {
  ScratchDir dir;
  OutFile f;
  ASSERT_TRUE(f.open("b", Mode::Binary));
  f.write("a\r\nb\n");
  f.newline();
  f.close();
  commit_replacements();
  EXPECT_EQ(ReadFile("b"), "a\r\nb\n\n");
}

TEST(OutFile, LargeOutputCrossesBufferBoundaries) {
  ScratchDir dir;
  OutFile f;
  ASSERT_TRUE(f.open("big", Mode::Text));
  std::string chunk(1000, 'x');
  chunk.back() = '\n';
  for (int i = 0; i < 1000; ++i) f.write(chunk);
  f.close();
  commit_replacements();
  std::string expect(999, 'x');
  expect += "\r\n";
  std::string got = ReadFile("big");
  ASSERT_EQ(got.size(), 1001u * 1000);
  EXPECT_EQ(got.substr(0, 1001), expect);
  EXPECT_EQ(got.substr(got.size() - 1001), expect);
}

// Bytes held for a later system call keep their place among those that
// go through the buffer, also past the most a call takes at once.
TEST(OutFile, BytesWrittenLaterKeepTheirPlace) {
  ScratchDir dir;
  OutFile f;
  ASSERT_TRUE(f.open("t", Mode::Text));
  const std::string held[] = {"<1>", "<2>", "<3>"};
  f.write_later(held[0].data(), 3);
  f.write_plain("a", 1);
  f.write_later(held[1].data(), 3);
  f.newline();
  f.write_later(held[2].data(), 3);
  f.write_now();
  f.write_plain("b", 1);
  std::string many;
  const std::string digits = "0123456789";
  for (int i = 0; i < 3000; ++i) {
    f.write_later(digits.data() + i % 10, 1);
    many += digits[size_t(i % 10)];
  }
  f.write_plain("c", 1);
  f.close();
  commit_replacements();
  EXPECT_EQ(ReadFile("t"), "<1>a<2>\r\n<3>b" + many + "c");
}

// A file expected to be large is given room on the disk ahead of its bytes
// (where the file system finds it at each write); at its close the room
// past its end goes back: the file holds its bytes and no more blocks than
// they need.
TEST(OutFile, ALargeFileKeepsNoRoomPastItsEnd) {
  ScratchDir dir;
  OutFile f;
  ASSERT_TRUE(f.open("big", Mode::Binary));
  f.expect_large();
  std::string expect;
  const std::string block(3 << 20, 'b');
  for (int i = 0; i < 3; ++i) {
    f.write_plain(block.data(), block.size());
    expect += block;
    const std::string small = "line " + std::to_string(i) + "\n";
    f.write_later(small.data(), small.size());
    f.write_now();
    expect += small;
  }
  f.close();
  commit_replacements();
  EXPECT_EQ(ReadFile("big"), expect);
  struct stat sb;
  ASSERT_EQ(stat("big", &sb), 0);
  EXPECT_LT(uint64_t(sb.st_blocks) * 512, expect.size() + (1u << 20));
}

TEST(OutFile, BytesWrittenLaterToAFullDisk) {
  ScratchDir dir;
  ASSERT_EQ(symlink("/dev/full", "nomik1.srt"), 0);
  OutFile f;
  ASSERT_TRUE(f.open("nomik1.srt", Mode::Binary));
  const std::string line = "line\n";
  f.write_later(line.data(), line.size());
  ExpectEndsWith([&] { f.write_now(); }, "Cannot write nomik1.srt! \n");
}

TEST(OutFile, FullDiskIsReportedWithTheFileName) {
  ScratchDir dir;
  ASSERT_EQ(symlink("/dev/full", "nomik.prn"), 0);
  OutFile f;
  ASSERT_TRUE(f.open("nomik.prn", Mode::Text));
  f.write("line\n");
  ExpectEndsWith([&] { f.close(); }, "Cannot write nomik.prn! \n");
}

TEST(OutFile, OpenFailsInMissingDirectory) {
  ScratchDir dir;
  OutFile f;
  EXPECT_FALSE(f.open("no/such/dir", Mode::Text));
}

// A carriage return or 0x1A at any place, in texts short and long, asks
// for translation; bytes that only look alike do not.
TEST(NeedsTranslation, FindsEitherByteAnywhere) {
  for (size_t size : {0, 1, 63, 64, 65, 200}) {
    const std::string plain(size, 'a');
    EXPECT_FALSE(needs_translation(plain)) << size;
    std::string alike = plain;
    for (size_t i = 0; i < size; ++i) alike[i] = "\x8D\x9A\x0C\x1B\x0E"[i % 5];
    EXPECT_FALSE(needs_translation(alike)) << size;
    for (size_t at = 0; at < size; ++at) {
      for (char c : {'\r', '\x1A'}) {
        std::string text = plain;
        text[at] = c;
        EXPECT_TRUE(needs_translation(text)) << size << " bytes, at " << at << ": " << int(c);
      }
    }
  }
}

// Some 200 KB of text, for a file that is mapped and then shrinks.
std::string TextToShrink() {
  std::string text;
  while (text.size() < 200000) text += "word" + std::to_string(text.size()) + " /gloss/\n";
  return text;
}

// Expects a read of the mapped byte at p, once the file is emptied, to end
// the process with status 1 and the message.
void ExpectShrinkEndsTheRun(const char* name, const char* p, const std::string& message) {
  EXPECT_EXIT(
      {
        if (truncate(name, 0) != 0) _exit(3);
        volatile char c = *p;
        (void)c;
        _exit(0);
      },
      testing::ExitedWithCode(1), message);
}

// A file mapped after another was let go, at the same place or not, is
// the one a shrink names.
TEST(MappedFileDeathTest, TheFileMappedNowIsTheOneNamed) {
  ScratchDir dir;
  const std::string text = TextToShrink();
  WriteFile("first", text);
  WriteFile("second", text);
  MappedFile m;
  int fd = open("first", O_RDONLY);
  ASSERT_TRUE(m.map(fd, text.size(), "first"));
  close(fd);
  m.unmap();
  fd = open("second", O_RDONLY);
  ASSERT_TRUE(m.map(fd, text.size(), "second"));
  close(fd);
  ExpectShrinkEndsTheRun("second", m.data() + 150000, "^second changed while it was read!");
}

}  // namespace
