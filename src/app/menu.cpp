// The menu dialogue: one key chooses the function, which then asks its
// own questions.
#include "src/app/menu.h"

#include "src/app/run.h"
#include "src/dict/dictionary.h"
#include "src/functions/functions.h"
#include "src/sys/console.h"

namespace {

constexpr char kBanner[] =
    "\n  RAZERARA:  Japanese Dictionary Utility Program.\n"
    "   by the RAZERARA developers, 2026\n"
    "Please indicate which utility function you require: \n\n"
    "   Generate RIVOD file:             (m) \n"
    "   Generate ZARN print file:        (p) \n"
    "   Generate sorted NOMIK file:      (s) \n"
    "   Generate duplicate entry file:   (d) \n"
    "   Generate duplicate kana  file:   (h) \n"
    "   Generate missing kanji file:     (k) \n"
    "   Generate character counts:       (c) \n"
    "   Function: ";

void print_listing_dialogue(const Dictionary& d, Console& con) {
  OutFile out;
  open_listing(out);  // before the questions, as the menu always has
  const std::optional<ListingOptions> options = ask_listing_options(con);
  if (!options) return out.discard();  // cancelled: the old listing stays
  print_listing(d, *options, out, con);
}

void dialogue(Console& con) {
  con.out(kBanner);
  int key = con.getkey();
  con.out("\n");
  if (key >= 'A' && key <= 'Z') key |= 0x20;
  switch (key) {
    case 'm':
      return missing_from_wnn(load_dictionary({}, con), {}, con);
    case 'p':
      return print_listing_dialogue(load_dictionary({}, con), con);
    case 's': {
      const Dictionary d = load_dictionary({}, con);
      return sorted_files(d, {ask_lines_per_file(con)}, con);
    }
    case 'd':
      return duplicate_entries(load_dictionary({}, con), {}, con);
    case 'h':
      return duplicate_kana(load_dictionary({}, con), {}, con);
    case 'k':
      return missing_kanji({}, con);
    case 'c':
      return character_counts({}, con);
    default:
      return;  // any other key ends the run
  }
}

}  // namespace

int run_menu(Console& con) {
  return run_to_end(con, [&] { dialogue(con); }, Voice::Menu);
}
