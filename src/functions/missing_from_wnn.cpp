// Key m: the merge of the kana entries with wnndict into mydict.add.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/compare.h"
#include "src/dict/encoding.h"
#include "src/functions/functions.h"
#include "src/functions/kana_entries.h"
#include "src/functions/wnn_reader.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"

namespace {

// The compared forms of the current wnndict record, for asking whether a
// headword is among them. Common readings have hundreds of forms and many
// dictionary entries each, so a record with more than a few forms gets a
// hash table of them the first time it is asked.
class FormSet {
 public:
  void forget() { built_ = false; }  // a new record has been read

  bool contains(const WnnReader& wnn, std::string_view headword) {
    const size_t forms = wnn.forms();
    if (forms <= kLinear) {
      for (size_t is = 0; is < forms; ++is) {
        if (headword == wnn.tokens[is]) return true;
      }
      return false;
    }
    if (!built_) build(wnn, forms);
    for (size_t i = hash(headword) & mask_;; i = (i + 1) & mask_) {
      const uint32_t slot = slots_[i];
      if (slot == 0) return false;
      if (wnn.tokens[slot - 1] == headword) return true;
    }
  }

 private:
  static constexpr size_t kLinear = 8;
  static size_t hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

  void build(const WnnReader& wnn, size_t forms) {
    size_t size = 16;
    while (size < 2 * forms) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (size_t is = 0; is < forms; ++is) {
      size_t i = hash(wnn.tokens[is]) & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = uint32_t(is + 1);
    }
    built_ = true;
  }

  bool built_ = false;
  std::vector<uint32_t> slots_;  // form number + 1, 0 for an empty slot
  size_t mask_ = 0;
};

// One line of mydict.add; a kana headword is its own reading and is left out.
void write_addition(OutFile& out, Trace& trace, const KanaEntries& kana, std::string& line) {
  trace.text(" putdic called\n");
  if (kana.reading == kana.headword) return;
  line.assign(kana.reading);
  line += " /";
  line += kana.headword;
  line += "/\n";
  out.write(line);
}

}  // namespace

void missing_from_wnn(const Dictionary& d, const AdditionOptions& options, Console& con) {
  con.out("\n Creating: mydict.add \n");
  con.flush();
  InFile wnndict;
  if (!wnndict.open(options.wnndict, Mode::Text)) fail_file(message::cannot_open_wnndict, options.wnndict, "cannot open", errno);
  refuse_foreign_encoding(wnndict.peek(kSniffBytes + 1), options.wnndict);
  OutFile out;
  if (!out.open(options.output, Mode::Text)) fail_file(message::cannot_open_addition, options.output.name, "cannot open", errno);
  Trace trace{con, options.trace};
  KanaEntries kana(d, trace, find_run_start(d, 0xA4));
  WnnReader wnn(wnndict, trace, kana);
  FormSet forms;
  std::string line;

  // The merge ends at the end of the kana run; the end of wnndict reads as
  // a reading after every other.
  bool more = kana.next();
  wnn.next();
  while (more) {
    const int res = compare_readings(wnn.reading, kana.reading);
    if (trace.on) {
      con.out("Comparing ");
      con.out(as_c_string(wnn.reading));
      con.out(" and ");
      con.out(as_c_string(kana.reading));
      con.out(" \n");
      con.out("Comparison with result = " + std::to_string(res) + "\n");
    }
    if (res == 0) {
      if (!forms.contains(wnn, kana.headword)) write_addition(out, trace, kana, line);
      more = kana.next();
    } else if (res < 0) {
      wnn.next();
      forms.forget();
    } else {
      write_addition(out, trace, kana, line);
      more = kana.next();
    }
  }
  out.close();
}
