// The console: standard output, the error stream and single keystrokes.
//
// On a terminal a key is read in non-canonical mode without waiting for
// Enter; the mode is restored right after the read and by a signal
// handler on Ctrl-C or a hang-up. From a pipe or a file one byte is one
// keystroke. A console can also be built on strings, for running the tool
// inside a test.
#pragma once
#include <string>
#include <string_view>

class Console {
 public:
  Console();  // the process's own standard input, output and error
  Console(std::string input, std::string* out, std::string* err);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void out(std::string_view text);  // buffered standard output
  void out(char c) { out(std::string_view(&c, 1)); }
  void err(std::string_view text);  // flushes standard output first
  void flush();
  bool out_failed() const { return out_failed_; }
  // For the command line: the console text goes to the error stream, so
  // that standard output holds only data; or, quiet, nowhere.
  void text_to_error_stream(bool quiet) {
    text_to_err_ = true;
    quiet_ = quiet;
  }
  // Whether console text is shown nowhere (-q).
  bool quiet() const { return quiet_; }

  // For the command line: the text shown on a terminal whose locale writes
  // UTF-8 is written in UTF-8 (what goes to files and pipes keeps its
  // bytes).
  void utf8_on_terminals();

  // One keystroke, echoed when printable; -1 at end of input.
  int getkey();
  // One line without its newline; false at end of input with nothing read.
  bool getline(std::string& line);

 private:
  bool fill(bool raw);
  int next_byte();
  void write_fd(int fd, std::string_view text);

  bool captured_ = false;
  std::string* cap_out_ = nullptr;
  std::string* cap_err_ = nullptr;
  std::string outbuf_;
  std::string inbuf_;
  size_t inpos_ = 0;
  bool eof_ = false;
  bool tty_ = false;
  bool out_failed_ = false;
  bool text_to_err_ = false, quiet_ = false;
  bool utf8_out_ = false, utf8_err_ = false;  // the terminals to write UTF-8 on
};
