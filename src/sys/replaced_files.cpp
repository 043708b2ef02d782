// The list of live temporaries, their commit, and their removal on failure
// and on a signal.
#include "src/sys/replaced_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "src/sys/errors.h"
#include "src/sys/messages.h"

namespace {

// A temporary as the signal handler sees it: a list that only grows, of
// paths that stay put, each with a flag that says it is still there.
}  // namespace

struct Replacement {
  char* path;          // never freed while the process lives: the handler may read it
  std::string target;  // the name it replaces
  std::string shown;   // the name the user gave, for messages
  bool done = false;
  std::atomic<bool> live{true};
  Replacement* next = nullptr;
};

namespace {

using Temp = Replacement;
std::atomic<Temp*> g_temps{nullptr};
std::vector<std::string> g_remove_at_commit;

void remove_temp(Temp* t) {
  if (t->live.exchange(false)) unlink(t->path);
}

// The final target of a name that may be a symlink (or a chain of them).
std::string follow_links(std::string name) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat sb;
    if (lstat(name.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) return name;
    std::vector<char> buf(size_t(sb.st_size > 0 ? sb.st_size : PATH_MAX) + 1);
    ssize_t n = readlink(name.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return name;
    std::string to(buf.data(), size_t(n));
    if (to[0] != '/') {
      const size_t slash = name.rfind('/');
      if (slash != std::string::npos) to = name.substr(0, slash + 1) + to;
    }
    name = to;
  }
  return name;
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int open_replacement(const std::string& name, Replacement*& replacement) {
  replacement = nullptr;
  struct stat sb;
  // A device or pipe (also behind a link, such as /dev/stdout to a pipe,
  // whose target names no file) is written as it is, through the name.
  if (stat(name.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode) && !S_ISDIR(sb.st_mode)) {
    return open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  }
  const std::string target = follow_links(name);
  const bool exists = stat(target.c_str(), &sb) == 0;
  if (exists && S_ISDIR(sb.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (exists && !S_ISREG(sb.st_mode)) return open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = dir + "." + base + ".XXXXXX";
  Temp* t = new Temp;
  t->path = strdup(pattern.c_str());
  t->live = false;
  t->target = target;
  t->shown = name;
  // The interrupting signals wait while the temporary is made and listed:
  // one that came in between would leave it behind.
  sigset_t fatal, before;
  sigemptyset(&fatal);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&fatal, sig);
  pthread_sigmask(SIG_BLOCK, &fatal, &before);
  int fd = mkostemp(t->path, O_CLOEXEC);
  const int made_errno = errno;
  if (fd >= 0) {
    t->live = true;
    t->next = g_temps.load();
    g_temps.store(t);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    free(t->path);  // never listed: the handler cannot have seen it
    delete t;
    errno = made_errno;
    return -1;
  }
  if (fchmod(fd, exists ? (sb.st_mode & 07777) : new_file_mode()) != 0) {
    close(fd);
    remove_temp(t);
    return -1;
  }
  replacement = t;
  return fd;
}

void replacement_done(Replacement* r) { r->done = true; }

void drop_replacement(Replacement* r) { remove_temp(r); }

void remove_at_commit(const std::string& name) { g_remove_at_commit.push_back(name); }

void commit_replacements() {
  // The list runs newest first; rename in the order the files were opened.
  std::vector<Temp*> order;
  for (Temp* t = g_temps.load(); t; t = t->next) {
    if (t->live && t->done) order.push_back(t);
  }
  std::reverse(order.begin(), order.end());
  for (Temp* t : order) {
    if (rename(t->path, t->target.c_str()) != 0) {
      const int err = errno;
      discard_replacements();
      fail_file(message::cannot_write(t->shown), t->shown, "cannot write", err);
    }
    t->live = false;
  }
  for (const std::string& name : g_remove_at_commit) unlink(name.c_str());
  discard_replacements();  // what was not completed
}

void discard_replacements() {
  for (Temp* t = g_temps.load(); t; t = t->next) remove_temp(t);
  g_remove_at_commit.clear();
}

void discard_replacements_on_signal() {
  for (Temp* t = g_temps.load(); t; t = t->next) {
    if (t->live) unlink(t->path);
  }
}
