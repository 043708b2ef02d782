// The inputs of a run by device and inode.
#include "src/sys/inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {
std::vector<std::pair<dev_t, ino_t>> g_inputs;
}  // namespace

int open_input(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sb;
  if (fd >= 0 && fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) g_inputs.emplace_back(sb.st_dev, sb.st_ino);
  return fd;
}

bool is_input(const struct stat& sb) {
  for (const auto& [dev, ino] : g_inputs) {
    if (dev == sb.st_dev && ino == sb.st_ino) return true;
  }
  return false;
}

void forget_inputs() { g_inputs.clear(); }
