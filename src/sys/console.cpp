// Standard output, the error stream and single keys, on a terminal or a pipe.
#include "src/sys/console.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "src/sys/signals.h"
#include "src/sys/terminal_text.h"

namespace {

// The terminal mode saved while a key is being read in raw mode.
struct termios g_saved_mode;
volatile sig_atomic_t g_raw_active = 0;

void RestoreTerminal() {
  if (g_raw_active) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
    g_raw_active = 0;
  }
}

// Discards what is left of a multi-byte key (an escape sequence or a
// multi-byte character): bytes that arrive within a moment of the first.
void DrainPendingBytes() {
  for (;;) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 40) <= 0 || !(p.revents & POLLIN)) return;
    char junk[64];
    if (read(STDIN_FILENO, junk, sizeof junk) <= 0) return;
  }
}

}  // namespace

Console::Console() {
  tty_ = isatty(STDIN_FILENO);
  if (tty_) on_fatal_signal(RestoreTerminal);  // gives the shell its terminal back
}

Console::Console(std::string input, std::string* out, std::string* err)
    : captured_(true), cap_out_(out), cap_err_(err), inbuf_(std::move(input)), eof_(true) {}

Console::~Console() {
  RestoreTerminal();
  if (!captured_) flush();
}

void Console::utf8_on_terminals() {
  if (captured_ || !utf8_locale()) return;
  utf8_out_ = isatty(STDOUT_FILENO);
  utf8_err_ = isatty(STDERR_FILENO);
}

void Console::write_fd(int fd, std::string_view text) {
  std::string shown;
  if (fd == STDOUT_FILENO ? utf8_out_ : utf8_err_) {
    shown = utf8_of(text);
    text = shown;
  }
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno == EPIPE && fd == STDOUT_FILENO) closed_pipe();  // the reader has gone: a quiet end
      if (fd == STDOUT_FILENO) out_failed_ = true;
      return;
    }
    text.remove_prefix(size_t(n));
  }
}

void Console::out(std::string_view text) {
  if (quiet_) return;
  outbuf_.append(text);
  if (outbuf_.size() >= 65536) flush();
}

void Console::flush() {
  if (outbuf_.empty()) return;
  if (captured_) {
    if (text_to_err_ && cap_err_) {
      cap_err_->append(outbuf_);
    } else if (cap_out_) {
      cap_out_->append(outbuf_);
    }
  } else {
    write_fd(text_to_err_ ? STDERR_FILENO : STDOUT_FILENO, outbuf_);
  }
  outbuf_.clear();
}

void Console::err(std::string_view text) {
  flush();
  if (captured_) {
    if (cap_err_) cap_err_->append(text);
  } else {
    write_fd(STDERR_FILENO, text);
  }
}

// Reads more input: one byte in raw mode, else what a read delivers.
bool Console::fill(bool raw) {
  if (eof_) return false;
  if (inpos_ == inbuf_.size()) {
    inbuf_.clear();
    inpos_ = 0;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buf, raw ? 1 : sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof_ = true;  // a read error at a prompt is handled as the end of input
      return false;
    }
    inbuf_.append(buf, size_t(n));
    return true;
  }
}

int Console::next_byte() { return inpos_ < inbuf_.size() ? (unsigned char)inbuf_[inpos_++] : -1; }

int Console::getkey() {
  flush();
  if (inpos_ < inbuf_.size()) {
    int c = next_byte();
    if (c >= 0x20 && c < 0x7F) out(char(c));
    return c;
  }
  int c = -1;
  if (tty_) {
    struct termios raw;
    if (tcgetattr(STDIN_FILENO, &g_saved_mode) == 0) {
      raw = g_saved_mode;
      raw.c_lflag &= ~(ICANON | ECHO);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      g_raw_active = 1;
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    if (fill(true)) {
      c = next_byte();
      if (c == 0x1B || c >= 0x80) DrainPendingBytes();
    }
    RestoreTerminal();
  } else if (fill(false)) {
    c = next_byte();
  }
  if (c >= 0x20 && c < 0x7F) out(char(c));
  return c;
}

bool Console::getline(std::string& line) {
  flush();
  line.clear();
  for (;;) {
    while (inpos_ < inbuf_.size()) {
      char c = inbuf_[inpos_++];
      if (c == '\n') return true;
      line += c;
    }
    if (!fill(false)) return !line.empty();
  }
}
