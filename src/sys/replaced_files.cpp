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

#include <dirent.h>
#include <sys/file.h>
#include <cstdio>

#include "src/sys/errors.h"
#include "src/sys/inputs.h"
#include "src/sys/messages.h"
#include "src/sys/signals.h"

namespace {

// A temporary as the signal handler sees it: a list that only grows, of
// paths that stay put, each with a flag that says it is still there.
}  // namespace

struct Replacement {
  char* path = nullptr;  // freed only while the temporary is not live: the handler reads it then alone
  std::string target;  // the name it replaces
  std::string shown;   // the name the user gave, for messages
  int lock_fd = -1;    // holds the temporary's lock until it is renamed or removed
  bool done = false;
  std::atomic<bool> live{true};
  Replacement* next = nullptr;
  bool spare = false;  // its run has ended: a later temporary may take it
};

namespace {

using Temp = Replacement;
std::atomic<Temp*> g_temps{nullptr};
std::vector<std::function<void()>> g_at_commit;

void release_lock(Temp* t) {
  if (t->lock_fd >= 0) close(t->lock_fd);
  t->lock_fd = -1;
}

void remove_temp(Temp* t) {
  if (t->live.exchange(false)) unlink(t->path);
  release_lock(t);
}

[[noreturn]] void not_following(const std::string& name) {
  throw Failure{1, name + ": " + message::not_following_link + "\n", false, name, message::not_following_link};
}

// A link may be followed unless it lies in a sticky folder that others may
// write to and belongs neither to the user nor to the folder's owner.
bool may_follow(const std::string& link, const struct stat& link_sb) {
  const size_t slash = link.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : link.substr(0, slash);
  struct stat dir_sb;
  if (stat(dir.c_str(), &dir_sb) != 0) return true;
  if (!(dir_sb.st_mode & S_ISVTX) || !(dir_sb.st_mode & S_IWOTH)) return true;
  return link_sb.st_uid == geteuid() || link_sb.st_uid == dir_sb.st_uid;
}

// Every folder of the name that is a link is held to the same rule as its
// last part: a link another user planted in a sticky folder that others
// may write to is not followed to a folder of ours either.
void check_folders_of(const std::string& name) {
  for (size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    const std::string folder = name.substr(0, slash);
    struct stat sb;
    if (lstat(folder.c_str(), &sb) == 0 && S_ISLNK(sb.st_mode) && !may_follow(folder, sb)) not_following(folder);
  }
}

// The final target of a name that may be a symlink (or a chain of them),
// followed only where the kernel would; "" and errno ELOOP for a loop.
std::string follow_links(std::string name) {
  for (int hops = 0; hops < 40; ++hops) {
    check_folders_of(name);
    struct stat sb;
    if (lstat(name.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) return name;
    if (!may_follow(name, sb)) not_following(name);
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
  errno = ELOOP;
  return "";
}

// The name of a temporary without its ".XXXXXX": ".BASE", or, where BASE
// is too long for the six letters and the dots, its first bytes and a hash.
std::string temp_stem(const std::string& base) {
  constexpr size_t kRoom = NAME_MAX - 8;  // "." + stem + ".XXXXXX"
  std::string stem = ".";
  if (base.size() <= kRoom) return stem.append(base);
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : base) h = (h ^ c) * 1099511628211ull;
  char hash[20];
  snprintf(hash, sizeof hash, "~%016llx", (unsigned long long)h);
  return stem.append(base, 0, kRoom - 17).append(hash);
}

// The folders whose stale temporaries have been looked for, with the names
// they held: each is read once a run.
std::vector<std::pair<std::string, std::vector<std::string>>> g_listed;

const std::vector<std::string>& names_in(const std::string& dir) {
  for (const auto& [d, names] : g_listed) {
    if (d == dir) return names;
  }
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.' && strlen(e->d_name) > 8) names.push_back(e->d_name);
    }
    closedir(d);
  }
  g_listed.emplace_back(dir, std::move(names));
  return g_listed.back().second;
}

// Removes the temporaries of the stem in the folder whose writer has gone:
// a live writer holds its temporary's lock.
void sweep_stale(const std::string& dir, const std::string& stem) {
  for (const std::string& n : names_in(dir)) {
    if (n.size() != stem.size() + 7 || n.compare(0, stem.size(), stem) != 0 || n[stem.size()] != '.') continue;
    const std::string path = dir + n;
    // Regular files alone, opened without waiting: a FIFO of that name
    // would block the open for as long as no one writes it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat sb;
    if (fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
    close(fd);
  }
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int open_replacement(const std::string& name, Replacement*& replacement, bool replaces_input) {
  static int swept_under_us = 0;  // temporaries of ours another run removed before we could lock them
  replacement = nullptr;
  struct stat sb;
  check_folders_of(name);
  if (stat(name.c_str(), &sb) == 0) {
    if (is_input(sb) && !(replaces_input && S_ISREG(sb.st_mode))) {
      throw Failure{2, name + ": " + message::output_is_input + "\n", false, name, message::output_is_input};
    }
    // A device or pipe (also behind a link, such as /dev/stdout to a pipe,
    // whose target names no file) is written as it is, through the name.
    if (!S_ISREG(sb.st_mode) && !S_ISDIR(sb.st_mode)) return open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  }
  const std::string target = follow_links(name);
  if (target.empty()) return -1;  // a loop of links
  const bool exists = stat(target.c_str(), &sb) == 0;
  if (exists && S_ISDIR(sb.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (exists && !S_ISREG(sb.st_mode)) return open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string stem = temp_stem(base);
  sweep_stale(dir, stem);
  std::string pattern = dir + stem + ".XXXXXX";
  // A temporary of an earlier run that has ended is taken again, so that
  // the list grows no longer than the most outputs one run has had.
  Temp* t = nullptr;
  for (Temp* s = g_temps.load(); s && !t; s = s->next) {
    if (s->spare && !s->live) t = s;
  }
  const bool listed = t != nullptr;
  if (!t) t = new Temp;
  char* path = strdup(pattern.c_str());
  if (!path) {
    if (!listed) delete t;
    errno = ENOMEM;
    return -1;
  }
  free(t->path);  // none, or that of a temporary no longer live
  t->path = path;
  t->spare = false;
  t->done = false;
  t->lock_fd = -1;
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
    if (!listed) {
      t->next = g_temps.load();
      g_temps.store(t);
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    if (listed) {
      t->spare = true;
    } else {
      free(t->path);  // never listed: the handler cannot have seen it
      delete t;
    }
    errno = made_errno;
    return -1;
  }
  // The lock says that the writer lives; a second descriptor keeps it until
  // the temporary is renamed or removed, after the file is closed. Another
  // run's sweep may have removed the file before the lock was taken: then
  // it is made again.
  t->lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  struct stat own;
  // (A sweep holds the lock only while it removes the file: the wait is short.)
  if (t->lock_fd >= 0 && flock(t->lock_fd, LOCK_EX) == 0 && fstat(fd, &own) == 0 && own.st_nlink == 0) {
    close(fd);
    t->live = false;  // it is gone already
    release_lock(t);
    if (++swept_under_us > 100) {
      errno = EAGAIN;
      return -1;
    }
    return open_replacement(name, replacement, replaces_input);
  }
  if (fchmod(fd, exists ? (sb.st_mode & 07777) : new_file_mode()) != 0) {
    const int err = errno;
    close(fd);
    remove_temp(t);
    errno = err;
    return -1;
  }
  replacement = t;
  return fd;
}

void replacement_done(Replacement* r) { r->done = true; }

void drop_replacement(Replacement* r) { remove_temp(r); }

void at_commit(std::function<void()> work) { g_at_commit.push_back(std::move(work)); }

namespace {

// The lock of a folder's commits: flock on the folder itself, so that
// nothing is left behind. A run that waits says so after a second.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir) {
    fd_ = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    for (int waited = 0; flock(fd_, LOCK_EX | LOCK_NB) != 0; ++waited) {
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      if (waited == 20) {
        const std::string note = message::waiting_for_commit(dir.empty() ? std::string(".") : dir);
        if (write(STDERR_FILENO, note.data(), note.size()) < 0) {
        }
      }
      usleep(50000);
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};

}  // namespace

void commit_replacements() {
  // The list runs newest first; rename in the order the files were opened.
  std::vector<Temp*> order;
  for (Temp* t = g_temps.load(); t; t = t->next) {
    if (t->live && t->done) order.push_back(t);
  }
  std::reverse(order.begin(), order.end());
  if (order.empty() && g_at_commit.empty()) return discard_replacements();
  const std::string& first = order.empty() ? std::string() : order.front()->target;
  const size_t slash = first.rfind('/');
  const InterruptsHeld held;  // a signal now waits for the whole set
  const FolderLock lock(slash == std::string::npos ? "" : first.substr(0, slash + 1));
  for (Temp* t : order) {
    if (rename(t->path, t->target.c_str()) != 0) {
      const int err = errno;
      discard_replacements();
      fail_file(message::cannot_write(t->shown), t->shown, "cannot write", err);
    }
    t->live = false;
    release_lock(t);
  }
  for (const auto& work : g_at_commit) work();
  g_at_commit.clear();
  discard_replacements();  // what was not completed
}

void discard_replacements() {
  for (Temp* t = g_temps.load(); t; t = t->next) {
    remove_temp(t);
    t->spare = true;  // the run has ended: its files are closed
  }
  g_at_commit.clear();
  g_listed.clear();  // a later run reads the folders afresh
  forget_inputs();   // and has inputs of its own
}

void discard_replacements_on_signal() {
  for (Temp* t = g_temps.load(); t; t = t->next) {
    if (t->live) unlink(t->path);
  }
}
