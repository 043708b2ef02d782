// A text file a window of lines at a time, for scans shared among the
// cores: the file as Input holds it, mapped and let go behind, so that no
// byte is copied and little memory is held.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "src/parallel/input.h"
#include "src/sys/encoding.h"
#include "src/sys/euc_utf8.h"
#include "src/sys/text_mode.h"

class TextWindows {
 public:
  // Opens for windows of about `window` bytes; false when it cannot be
  // opened (errno tells why).
  bool open(const std::string& name, size_t window);
  // The next run of whole lines (the last line of the file may lack its
  // newline); false at the end. The view lasts until the next call. Lines
  // of a mapped file are as the file holds them: each part of them that a
  // worker scans is first made text with as_text().
  bool next(std::string_view& lines);
  // A part of the lines as a text stream reads it: the part itself, or
  // its translation in `copy`. Ended is set when the text stream ends in
  // the part (a byte 0x1A): what follows it is no text; stop() then.
  // A file read as UTF-8 (take_encoding) is made EUC-JP here too; its first
  // character with no EUC-JP form, or bytes that are not UTF-8, end the
  // run at the next call of next() (or close()), named by line and column.
  std::string_view as_text(std::string_view part, std::string& copy, bool& ended) const;
  // For a scan that takes a file read as UTF-8 a character at a time: the
  // characters of a part that a text stream reads as they stand (no
  // carriage return, no byte 0x1A) are walked where they stand, each with
  // its EUC-JP form (euc_utf8::each_character), and true is returned; the
  // first fault is noted as as_text() notes it. False for any other part,
  // which as_text() then makes text.
  template <class Sink>
  bool each_character(std::string_view part, Sink& sink) const;
  void stop() { ended_ = true; }
  // Decides how the file is read (Input::reads_utf8), before its first
  // window: true when as UTF-8.
  bool take_encoding(InputEncoding how);
  bool reads_utf8() const { return in_.reads_utf8(); }
  uint64_t bytes_taken() const { return pos_; }
  uint64_t size() const { return whole_.size(); }
  void close();

 private:
  Input in_;
  std::string_view whole_;  // the file, mapped, or read and already translated
  bool translated_ = false;
  size_t window_ = 0;
  size_t pos_ = 0;       // where the next window begins
  size_t released_ = 0;  // the pages before this are let go
  bool ended_ = false;   // a byte 0x1A was met
  void fail_at_fault();  // when a part held one
  void note_fault(std::string_view part, const euc_utf8::Fault& f) const;  // at offset f.at of the part
  bool take_window(std::string_view& lines);
  std::string_view current_;  // the lines next() gave last
  mutable std::mutex fault_lock_;
  mutable size_t fault_at_ = ~size_t(0);  // the first fault's offset in current_
  mutable euc_utf8::Fault fault_{};
};

template <class Sink>
bool TextWindows::each_character(std::string_view part, Sink& sink) const {
  if (!in_.reads_utf8()) return false;
  if (!translated_ && needs_translation(part)) return false;
  struct Watch {
    Sink& sink;
    bool faulty = false;
    euc_utf8::Fault first{};
    void ascii(size_t at, size_t len) { sink.ascii(at, len); }
    void character(size_t at, const euc_utf8::Utf8Char& ch, uint32_t euc) {
      if (euc == 0 && !faulty) faulty = true, first = {at, ch.code_point, ch.malformed};
      sink.character(at, ch, euc);
    }
  } watch{sink};
  euc_utf8::each_character(euc_utf8::tables(), reinterpret_cast<const uint8_t*>(part.data()), part.size(), watch);
  if (watch.faulty) note_fault(part, watch.first);
  return true;
}
