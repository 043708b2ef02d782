// Fuzz target: razerara's command line, its arguments taken from the
// input, run in a folder of its own on the sample files (or on a
// dictionary from the input). No argument may reach outside the folder: a
// "/" in one is read as "_", and -C is left out.
//
// The input: the arguments, one a line (at most 16), then optionally
// "@@DICT@@" and a dictionary, indexed for the run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/command_line.h"
#include "src/dict/index_builder.h"
#include "src/sys/errors.h"
#include "src/sys/console.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string folder;
std::string sample_nomik, sample_index, sample_wnndict;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sample_nomik = fuzz::read_file(RAZERARA_SAMPLE_DIR "/nomik");
  sample_index = fuzz::read_file(RAZERARA_SAMPLE_DIR "/nomik.zri");
  sample_wnndict = fuzz::read_file(RAZERARA_SAMPLE_DIR "/wnndict");
  folder = fuzz::enter_own_folder();
  // What the runs write to standard output goes nowhere.
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) abort();
  close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view args = fuzz::cut(rest, "@@DICT@@");
  const bool own_dictionary = data + size != reinterpret_cast<const uint8_t*>(args.data() + args.size());
  std::vector<std::string> argv = {"razerara"};
  std::string_view left = args;
  while (!left.empty() && argv.size() <= 16) {
    std::string a(fuzz::cut(left, "\n"));
    std::replace(a.begin(), a.end(), '/', '_');
    if (a.rfind("-C", 0) == 0) continue;
    argv.push_back(std::move(a));
  }
  if (argv.size() < 2) return 0;  // the menu is the menu target's
  if (chdir(folder.c_str()) != 0) abort();
  fuzz::clear_folder();
  if (own_dictionary) {
    fuzz::write_file("nomik", rest);
    // The index razerara-index builds, of the text as the command line
    // reads it (UTF-8 where it looks like it); none for a text it refuses.
    std::string index;
    try {
      index = build_index_file(rest, false, InputEncoding::Sniffed);
    } catch (const Failure&) {
    }
    fuzz::write_file("nomik.zri", index);
  } else {
    fuzz::write_file("nomik", sample_nomik);
    fuzz::write_file("nomik.zri", sample_index);
  }
  fuzz::write_file("wnndict", sample_wnndict);
  std::vector<char*> args_c;
  for (std::string& a : argv) args_c.push_back(a.data());
  args_c.push_back(nullptr);
  std::string out, err;
  Console con("", &out, &err);
  const int status = run_command_line(int(argv.size()), args_c.data(), con);
  FUZZ_ASSERT(status >= 0 && status <= 2);
  FUZZ_ASSERT(status != 2 || !err.empty());  // a usage error is said
  return 0;
}
