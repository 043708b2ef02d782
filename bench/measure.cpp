// razerara-measure: runs a command and prints its wall time in seconds and
// its peak resident memory in MiB, "SECONDS MIB", on the error stream.
//   razerara-measure [-i INPUT] [-o OUTPUT] [-r GLOB] COMMAND ARGS...
// -r removes the files matching GLOB (outputs of an earlier run) before the
// clock starts, so that freeing their pages is not counted.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <glob.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  const char* remove = nullptr;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (!strcmp(argv[i], "-i")) in = argv[i + 1];
    if (!strcmp(argv[i], "-o")) out = argv[i + 1];
    if (!strcmp(argv[i], "-r")) remove = argv[i + 1];
  }
  if (remove) {
    glob_t g;
    if (glob(remove, 0, nullptr, &g) == 0) {
      for (size_t k = 0; k < g.gl_pathc; ++k) unlink(g.gl_pathv[k]);
      globfree(&g);
    }
    sync();
  }
  if (i >= argc) {
    fprintf(stderr, "usage: razerara-measure [-i INPUT] [-o OUTPUT] [-r GLOB] COMMAND ARGS...\n");
    return 2;
  }
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    if (in) dup2(open(in, O_RDONLY), 0);
    if (out) dup2(open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    execvp(argv[i], argv + i);
    _exit(127);
  }
  int ws;
  struct rusage ru;
  wait4(pid, &ws, 0, &ru);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  double secs = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
  fprintf(stderr, "%.4f %.1f\n", secs, double(ru.ru_maxrss) / 1024.0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}
