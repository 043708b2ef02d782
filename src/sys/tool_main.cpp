// The frame of the companion tools: options every tool has, and errors.
#include "src/sys/tool_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "src/sys/errors.h"

#ifndef RAZERARA_VERSION
#define RAZERARA_VERSION "0"
#endif

namespace {

// Flushes standard output; false when anything written to it was lost.
bool stdout_ok() {
  bool ok = fflush(stdout) == 0 && !ferror(stdout);
  return ok;
}

}  // namespace

void usage_error(std::string what) { throw Failure{2, std::move(what), false, "", ""}; }

std::string last_reason() { return strerror(errno); }

int tool_main(const Tool& tool, int argc, char** argv, int (*run)(const std::vector<std::string>& args)) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 0;
  if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
    fputs(tool.usage, stdout);
  } else if (!args.empty() && (args[0] == "-V" || args[0] == "--version")) {
    printf("%s %s\n", tool.name, RAZERARA_VERSION);
  } else {
    try {
      status = run(args);
    } catch (const Failure& f) {
      fflush(stdout);
      std::string text = f.message;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      fprintf(stderr, "%s: %s\n", tool.name, text.c_str());
      if (f.status == 2) fputs(tool.usage, stderr);
      status = f.status;
    } catch (const std::bad_alloc&) {
      fprintf(stderr, "%s: out of memory\n", tool.name);
      status = 1;
    }
  }
  if (!stdout_ok() && status == 0) {
    fprintf(stderr, "%s: cannot write standard output: %s\n", tool.name, last_reason().c_str());
    status = 1;
  }
  return status;
}

std::string read_file_whole(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open " + name + ": " + last_reason());
  std::string text;
  struct stat sb;
  if (fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) text.reserve(size_t(sb.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = last_reason();
      close(fd);
      fail("cannot read " + name + ": " + why);
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  close(fd);
  return text;
}

void write_file_whole(const std::string& name, const std::string& bytes) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail("cannot create " + name + ": " + last_reason());
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = last_reason();
      close(fd);
      fail("cannot write " + name + ": " + why);
    }
    done += size_t(n);
  }
  if (close(fd) != 0) fail("cannot write " + name + ": " + last_reason());
}
