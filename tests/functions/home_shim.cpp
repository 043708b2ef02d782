// For the tests: the password entry's home made $SHIM_HOME, for programs
// (anthy-dic-tool) that find the home there and not in $HOME.
#include <dlfcn.h>
#include <pwd.h>
#include <stdlib.h>

extern "C" struct passwd* getpwuid(uid_t uid) {
  struct passwd* (*real)(uid_t) = reinterpret_cast<struct passwd* (*)(uid_t)>( dlsym(RTLD_NEXT, "getpwuid"));
  struct passwd* p = real(uid);
  const char* home = getenv("SHIM_HOME");
  if (p && home) p->pw_dir = const_cast<char*>(home);
  return p;
}

extern "C" int getpwuid_r(uid_t uid, struct passwd* pwd, char* buf, size_t n, struct passwd** result) {
  int (*real)(uid_t, struct passwd*, char*, size_t, struct passwd**) =
      reinterpret_cast<int (*)(uid_t, struct passwd*, char*, size_t, struct passwd**)>(dlsym(RTLD_NEXT, "getpwuid_r"));
  const int r = real(uid, pwd, buf, n, result);
  const char* home = getenv("SHIM_HOME");
  if (r == 0 && *result && home) (*result)->pw_dir = const_cast<char*>(home);
  return r;
}
