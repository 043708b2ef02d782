#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dict/dict.h"
#include "gen/gen.h"
#include "shell/exit.h"
#include "shell/state.h"

namespace {

// The compared word forms of the current wnndict record, for asking whether
// a headword is among them. Common readings have hundreds of forms and many
// dictionary entries each, so a record with more than a few forms gets a
// hash table of them the first time it is asked.
class FormSet {
 public:
  void forget() { built_ = false; }  // a new record has been read

  // True when the headword is one of the forms 0 .. wnnkanjk - 1; the last
  // token (a complete record's line end) is not compared.
  bool contains(const State& st, std::string_view headword) {
    const size_t forms = st.wnnkanjk > 0 ? size_t(st.wnnkanjk) : 0;
    if (forms <= kLinear) {
      for (size_t is = 0; is < forms; ++is) {
        if (headword == st.wnnkanj[is]) return true;
      }
      return false;
    }
    if (!built_) build(st, forms);
    for (size_t i = Hash(headword) & mask_;; i = (i + 1) & mask_) {
      const uint32_t slot = slots_[i];
      if (slot == 0) return false;
      if (st.wnnkanj[slot - 1] == headword) return true;
    }
  }

 private:
  static constexpr size_t kLinear = 8;
  static size_t Hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

  void build(const State& st, size_t forms) {
    size_t size = 16;
    while (size < 2 * forms) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (size_t is = 0; is < forms; ++is) {
      size_t i = Hash(st.wnnkanj[is]) & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = uint32_t(is + 1);
    }
    built_ = true;
  }

  bool built_ = false;
  std::vector<uint32_t> slots_;  // form number + 1, 0 for an empty slot
  size_t mask_ = 0;
};

}  // namespace

void Putdic(State& st) {
  if (st.tracing()) st.con.out(" putdic called\n");
  if (st.nomikkana == st.nomikkanj) return;  // a kana headword is its own reading
  st.mydout.assign(st.nomikkana);
  st.mydout += " /";
  st.mydout += st.nomikkanj;
  st.mydout += "/\n";
  st.fo.write(st.mydout);
}

void mydicgen(State& st) {
  st.con.out("\n Creating: mydict.add \n");
  if (!st.fp.open("wnndict", Mode::Text)) Fail("Cannot open WNNDICT! \n");
  if (!st.fo.open("mydict.add", Mode::Text)) Fail("Cannot open mydict.add for output! \n");
  st.Debux = 0;
  FindRunStart(st, 0xA4);

  // The merge ends inside Getnomik at the end of the kana run.
  FormSet forms;
  Getnomik(st);
  Getwnn(st);
  for (;;) {
    int res = Kstrcmp(st);
    if (st.tracing()) st.con.out("Comparison with result = " + std::to_string(res) + "\n");
    if (res == 0) {
      if (!forms.contains(st, st.nomikkanj)) Putdic(st);
      Getnomik(st);
    } else if (res < 0) {
      Getwnn(st);
      forms.forget();
    } else {
      Putdic(st);
      Getnomik(st);
    }
  }
}
