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
#include "src/sys/files.h"
#include "src/sys/replaced_files.h"
#include "src/sys/signals.h"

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
    // Outputs replace their files only when the run succeeds; a failure or
    // a signal leaves the old files as they were.
    on_fatal_signal(discard_replacements_on_signal);
    install_signal_handlers();
    try {
      status = run(args);
      if (status == 0) {
        commit_replacements();
      } else {
        discard_replacements();
      }
    } catch (const Failure& f) {
      discard_replacements();
      fflush(stdout);
      std::string text = f.message;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      fprintf(stderr, "%s: %s\n", tool.name, text.c_str());
      if (f.status == 2) fputs(tool.usage, stderr);
      status = f.status;
    } catch (const std::bad_alloc&) {
      discard_replacements();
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
  OutputFd out(name);
  out.write(bytes.data(), bytes.size());
  out.close();
}

OutputFd::OutputFd(const std::string& name) : name_(name) {
  fd_ = open_replacement(name, replacement_);
  if (fd_ < 0) fail("cannot create " + name + ": " + last_reason());
}

OutputFd::~OutputFd() {
  if (fd_ < 0) return;
  ::close(fd_);
  if (replacement_) drop_replacement(replacement_);
}

void OutputFd::write(const char* p, size_t n) {
  if (!write_fully(fd_, p, n)) failed();
}

void OutputFd::close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    if (replacement_) drop_replacement(replacement_);
    replacement_ = nullptr;
    fail("cannot write " + name_ + ": " + last_reason());
  }
  if (replacement_) replacement_done(replacement_);
  replacement_ = nullptr;
}

void OutputFd::failed() {
  const std::string why = last_reason();
  fail("cannot write " + name_ + ": " + why);  // the destructor gives the temporary up
}
