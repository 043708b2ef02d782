// The inputs of a run by device and inode, and as they stood when opened.
#include "src/sys/inputs.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "src/sys/errors.h"
#include "src/sys/messages.h"

namespace {
// Opening an input records its identity, size and modification time in one shared list, which
// later calls search by identity or compare with what each name now leads to.
struct Noted {
  std::string name;
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec modified;
};
std::vector<Noted> g_inputs;

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
}  // namespace

int open_input(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sb;
  // Taken from the descriptor, so it describes the file really opened; pipes and devices are not
  // noted.
  if (fd >= 0 && fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) {
    g_inputs.push_back({name, sb.st_dev, sb.st_ino, sb.st_size, sb.st_mtim});
  }
  return fd;
}

bool is_input(const struct stat& sb) {
  // Names are not compared, so a hard link or another path to an input matches too.
  for (const Noted& in : g_inputs) {
    if (in.dev == sb.st_dev && in.ino == sb.st_ino) return true;
  }
  return false;
}

void check_inputs_unchanged() {
  for (const Noted& in : g_inputs) {
    struct stat sb;
    // Looked up by name again, so a removed file, or another put in its place, fails as well.
    if (stat(in.name.c_str(), &sb) != 0 || sb.st_dev != in.dev || sb.st_ino != in.ino || sb.st_size != in.size ||
        !same_time(sb.st_mtim, in.modified)) {
      fail(message::changed_while_read(in.name));
    }
  }
}

void forget_inputs() { g_inputs.clear(); }
