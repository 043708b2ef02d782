// The working state that every procedure of the tool shares. One run
// performs one menu function; the state is set up once and never reset.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/console.h"
#include "shell/memory.h"
#include "shell/stream.h"

struct State {
  explicit State(Console& console) : con(console) {}

  Console& con;

  char Dname[30] = "nomik";        // dictionary text, opened by DicLoad
  char ZRIname[30] = "nomik.zri";  // its index
  uint8_t* db = nullptr;           // image: '\n', the text, '\n', 98 zero bytes
  OutFile fo;                      // output of the running menu function
  InFile fp;                       // the input being read
  char sch[256] = {};              // search key compared by Kstrcmp2
  uint32_t it = 0;                 // cursor: subscript into jindex
  uint32_t dbyte = 0;              // dictionary length + 1, as reported
  std::string nomikkana;           // reading of the current dictionary entry
  std::string wnnrec;              // the current raw line of wnndict
  int16_t Debux = 0;               // trace switch
  std::string nomikkanj;           // headword of the current dictionary entry
  std::string wnnkana;             // reading of the current Wnn record
  uint32_t diclen = 0;             // position of the image's closing newline
  uint32_t indptr = 0;             // highest valid subscript of jindex
  std::string mydout;              // the mydict.add line being assembled
  std::vector<std::string_view> wnnkanj = std::vector<std::string_view>(1);  // tokens in wnnrec
  uint32_t* jindex = nullptr;      // index table: image positions
  int32_t wnnkanjk = 0;            // highest valid subscript of wnnkanj, -1 for none

  // The blocks behind db and jindex, held until the state goes.
  ZeroBlock db_block;
  ZeroBlock jindex_block;

  // Trace output, printed only while Debux is non-zero.
  bool tracing() const { return Debux != 0; }
};
