// serve: a local web page and JSON API over the dictionary and its index,
// read only. The files are looked at again on every request: a changed
// dictionary is loaded anew, with every check a command makes, and a stale
// index answers nothing, only the message that says to rebuild it.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <httplib.h>

#include "src/dict/dictionary_line.h"
#include "src/dict/index_file.h"
#include "src/dict/romaji.h"
#include "src/functions/entries.h"
#include "src/functions/functions.h"
#include "src/sys/encoding.h"
#include "src/sys/errors.h"
#include "src/sys/replaced_files.h"
#include "src/sys/terminal_text.h"
#include "src/sys/utf8_writer.h"

namespace {

constexpr size_t kMaxLimit = 1000;
constexpr size_t kMaxQueryBytes = 256;

// What the files on disk were when they were loaded.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};
FileStamp stamp_of(const std::string& name) {
  struct stat sb;
  FileStamp s;
  if (stat(name.c_str(), &sb) == 0) s = {sb.st_dev, sb.st_ino, sb.st_size, sb.st_mtim};
  return s;
}

// One loading of the files: the dictionary and its lines, or what was
// wrong with them.
struct Loaded {
  FileStamp text, index;
  std::unique_ptr<Dictionary> d;
  std::unique_ptr<EntryLines> lines;
  std::string error;  // when the files cannot be used
  // The review lists, made at their first request.
  mutable std::mutex review_lock;
  mutable std::map<std::string, std::vector<std::string>> reviews;
};

// The number (from 1) of the line that starts at or holds pos.
size_t line_number(const EntryLines& lines, uint32_t pos) {
  size_t lo = 0, hi = lines.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (lines[mid].pos <= pos) lo = mid + 1; else hi = mid;
  }
  return lo;
}

std::string page(const std::string& title, const std::string& body);

std::string html_escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string url_escaped(std::string_view s) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A whole number of a query, within [lo, hi]; none when it is not one.
std::optional<size_t> number_of(const std::string& s, size_t lo, size_t hi) {
  size_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

extern const char kPage[];

}  // namespace

// The parts of a request the server answers from, apart from the
// network: parsed and checked here, so that the fuzz target can give it
// any bytes.
ApiQuery parse_api_query(const std::string& q, const std::string& mode, const std::string& limit,
                         const std::string& offset) {
  ApiQuery a;
  if (q.empty()) return a.error = "q: give a word", a;
  if (q.size() > kMaxQueryBytes) return a.error = "q: at most 256 bytes", a;
  a.word = q;
  if (mode.empty() || mode == "exact") {
    a.mode = ApiQuery::Exact;
  } else if (mode == "prefix") {
    a.mode = ApiQuery::Prefix;
  } else if (mode == "substring") {
    a.mode = ApiQuery::Substring;
  } else {
    return a.error = "mode: exact, prefix or substring", a;
  }
  if (!limit.empty()) {
    const auto n = number_of(limit, 1, kMaxLimit);
    if (!n) return a.error = "limit: a whole number from 1 to 1000", a;
    a.limit = *n;
  }
  if (!offset.empty()) {
    const auto n = number_of(offset, 0, 0xFFFFFFFFu);
    if (!n) return a.error = "offset: a whole number", a;
    a.offset = *n;
  }
  return a;
}

std::vector<LookupMatch> api_matches(const Dictionary& d, const ApiQuery& a, size_t most) {
  const std::string word = euc_of(a.word);
  if (a.mode == ApiQuery::Substring) return lines_containing(d, word, most);
  std::vector<LookupMatch> all = lookup_matches(d, word, a.mode == ApiQuery::Prefix);
  if (const std::optional<std::string> kana = hiragana_of_romaji(a.word)) {
    const std::vector<LookupMatch> more = lookup_matches(d, euc_of(*kana), a.mode == ApiQuery::Prefix);
    all.insert(all.end(), more.begin(), more.end());
  }
  // A line once, where it first comes.
  std::unordered_set<uint32_t> seen;
  std::vector<LookupMatch> lines;
  for (const LookupMatch& m : all) {
    if (lines.size() == most) break;
    if (seen.insert(m.line_start).second) lines.push_back(m);
  }
  return lines;
}

namespace {

std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>" + html_escaped(title) +
         " - razerara</title></head>\n<body>\n" + body + "</body></html>\n";
}

}  // namespace

const char* const kJson = "application/json; charset=utf-8";
const char* const kHtml = "text/html; charset=utf-8";

std::string error_json(const std::string& what) { return "{\"error\":\"" + json_text(utf8_text(what)) + "\"}\n"; }

std::string error_page(const std::string& what) {
  return page("error", "<p class=\"error\">" + html_escaped(utf8_text(what)) + "</p>\n<p><a href=\"/\">search</a></p>\n");
}

Answer api_lookup_answer(const Dictionary& d, const EntryLines& lines, const ApiQuery& a) {
  static const char* const kModes[] = {"exact", "prefix", "substring"};
  if (!a.error.empty()) return {400, error_json(a.error), kJson};
  const std::vector<LookupMatch> m = api_matches(d, a, a.offset + a.limit + 1);
  std::string j = "{\"query\":\"" + json_text(a.word) + "\",\"mode\":\"" + kModes[a.mode] + "\",\"results\":[";
  const size_t from = std::min(a.offset, m.size()), to = std::min(a.offset + a.limit, m.size());
  for (size_t k = from; k < to; ++k) {
    const LookupMatch& x = m[k];
    const std::string_view line = d.line_from(x.line_start);
    const size_t at = x.word_pos - x.line_start;
    j += k > from ? "," : "";
    j += "{\"line\":" + std::to_string(line_number(lines, x.line_start)) + ",\"text\":\"" + json_text(utf8_text(line)) +
         "\",\"before\":\"" + json_text(utf8_text(line.substr(0, at))) + "\",\"match\":\"" +
         json_text(utf8_text(line.substr(at, x.word_len))) + "\",\"after\":\"" +
         json_text(utf8_text(line.substr(at + x.word_len))) + "\"}";
  }
  j += "],\"offset\":" + std::to_string(a.offset) + ",\"more\":" + (m.size() > to ? "true" : "false") + "}\n";
  return {200, j, kJson};
}

Answer entry_answer(const Dictionary& d, const EntryLines& lines, const std::string& number) {
  const std::optional<size_t> n = number_of(number, 1, lines.size());
  if (!n) return {404, error_page("no such line"), kHtml};
  std::string body = "<p><a href=\"/\">search</a></p>\n<ol start=\"" + std::to_string(std::max<size_t>(*n, 4) - 3) + "\">\n";
  for (size_t k = std::max<size_t>(*n, 4) - 4; k < std::min(lines.size(), *n + 3); ++k) {
    const EntryRef& r = lines[k];
    const std::string_view text = lines.text(k);
    if (k + 1 != *n) {
      body += "<li><a href=\"/entry/" + std::to_string(k + 1) + "\">" + html_escaped(utf8_text(text)) + "</a></li>\n";
      continue;
    }
    // The line itself, each of its index words a link to its look-up.
    body += "<li id=\"this\"><strong>";
    uint32_t from = r.pos;
    dictionary_line::for_each_indexed_word(d.image, r.pos, r.pos + r.len, true, [&](uint32_t pos) {
      if (pos < from) return;
      const uint32_t end = std::min(r.pos + r.len, pos + uint32_t(dictionary_line::lookup_word_length(d.image, pos)));
      const std::string word = utf8_text(std::string_view(d.chars() + pos, end - pos));
      body += html_escaped(utf8_text(std::string_view(d.chars() + from, pos - from)));
      body += "<a class=\"word\" href=\"/?q=" + url_escaped(word) + "\">" + html_escaped(word) + "</a>";
      from = end;
    });
    body += html_escaped(utf8_text(std::string_view(d.chars() + from, r.pos + r.len - from))) + "</strong></li>\n";
  }
  body += "</ol>\n";
  return {200, page("line " + std::to_string(*n), body), kHtml};
}

std::vector<std::string> review_lines(const Dictionary& d, const std::string& which) {
  std::vector<std::string> lines;
  auto split = [&](const std::string& text) {
    for (size_t at = 0; at < text.size();) {
      size_t nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      lines.push_back(text.substr(at, nl - at - (nl > at && text[nl - 1] == '\r')));  // the lists end lines in CR LF
      at = nl + 1;
    }
  };
  std::string out, err;
  Console quiet("", &out, &err);
  if (which == "check") {
    CheckOptions options;
    options.index = false;  // the index fits: the server loaded it
    options.text_name = d.text_name;
    check(d, options, quiet);
    split(err);
    if (!lines.empty()) lines.pop_back();  // the summary line
    return lines;
  }
  // The command's own output, written to a file of the run's own and read.
  const char* tmp = getenv("TMPDIR");
  std::string dir = tmp && *tmp ? std::string(tmp) : "/tmp";
  std::string path = dir + "/razerara-review-XXXXXX";
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) fail("cannot make a file in " + dir + ": " + strerror(errno) + "\n");
  ::close(fd);
  path = buf.data();
  try {
    if (which == "duplicates") {
      DuplicateOptions options;
      options.output = OutputName(path);
      options.line_numbers = true;
      duplicate_entries(d, options, quiet);
    } else {
      DuplicateKanaOptions options;
      options.output = OutputName(path);
      options.line_numbers = true;
      duplicate_kana(d, options, quiet);
    }
    commit_replacements();  // the list in its place, to be read
  } catch (...) {
    discard_replacements();
    unlink(path.c_str());
    throw;
  }
  std::string text;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    fclose(f);
  }
  unlink(path.c_str());
  split(text);
  return lines;
}

namespace {

// A line of a review list: its text and the line number at its end, "(N)".
std::pair<std::string, size_t> numbered(const std::string& line) {
  const size_t open = line.rfind('(');
  if (open == std::string::npos || line.back() != ')') return {line, 0};
  const std::optional<size_t> n = number_of(line.substr(open + 1, line.size() - open - 2), 1, ~size_t(0) >> 1);
  return {line.substr(0, open), n ? *n : 0};
}

// The line a finding of check names, "FILE:LINE:COLUMN: ...", at most
// `most`; 0 for none.
size_t finding_line(const std::string& f, size_t most) {
  const size_t a = f.find(':');
  if (a == std::string::npos) return 0;
  const size_t b = f.find(':', a + 1);
  if (b == std::string::npos) return 0;
  return number_of(f.substr(a + 1, b - a - 1), 1, most).value_or(0);
}

std::string numbered_cell(const std::string& euc_line) {
  const auto [text, n] = numbered(euc_line);
  const std::string link = n ? "<a href=\"/entry/" + std::to_string(n) + "\">" + std::to_string(n) + "</a> " : "";
  return "<td>" + link + html_escaped(utf8_text(text)) + "</td>";
}

}  // namespace

Answer review_json(const std::string& which, const std::vector<std::string>& found) {
  // A duplicate as its pair of lines, a finding as its text and line.
  std::string j = "{\"review\":\"" + which + "\",\"" + (which == "check" ? "findings" : "pairs") + "\":[";
  auto line = [](const std::string& euc) {
    const auto [text, n] = numbered(euc);
    return "{\"line\":" + std::to_string(n) + ",\"text\":\"" + json_text(utf8_text(text)) + "\"}";
  };
  if (which == "check") {
    for (size_t k = 0; k < found.size(); ++k) {
      const std::string& f = found[k];
      j += std::string(k ? "," : "") + "{\"line\":" + std::to_string(finding_line(f, ~size_t(0) >> 1)) + ",\"finding\":\"" + json_text(utf8_text(f)) + "\"}";
    }
  } else {
    for (size_t k = 0; k + 1 < found.size(); k += 2) j += std::string(k ? "," : "") + "[" + line(found[k]) + "," + line(found[k + 1]) + "]";
  }
  return {200, j + "]}\n", kJson};
}

Answer review_answer(const EntryLines& lines, const std::string& which,
                     const std::vector<std::string>& found, const std::string& page_asked) {
  constexpr size_t kRows = 100;
  const bool pairs = which != "check";
  const size_t rows = pairs ? found.size() / 2 : found.size();
  const size_t pages = std::max<size_t>(1, (rows + kRows - 1) / kRows);
  const std::optional<size_t> p = page_asked.empty() ? std::optional<size_t>(1) : number_of(page_asked, 1, pages);
  if (!p) return {404, error_page("no such page"), kHtml};
  static const std::pair<const char*, const char*> kTitles[] = {
      {"duplicates", "duplicate entries"}, {"kana", "shared kana"}, {"check", "check's findings"}};
  std::string title;
  for (const auto& [name, t] : kTitles) {
    if (which == name) title = t;
  }
  std::string body = "<p><a href=\"/\">search</a> | <a href=\"/review/duplicates\">duplicate entries</a> | "
                     "<a href=\"/review/kana\">shared kana</a> | <a href=\"/review/check\">check's findings</a></p>\n"
                     "<h1>" + title + "</h1>\n<p id=\"count\">" + std::to_string(rows) + (pairs ? " pairs" : " findings") +
                     ", page " + std::to_string(*p) + " of " + std::to_string(pages) + "</p>\n<table id=\"review\">\n";
  for (size_t r = (*p - 1) * kRows; r < std::min(rows, *p * kRows); ++r) {
    if (pairs) {
      body += "<tr>" + numbered_cell(found[2 * r]) + numbered_cell(found[2 * r + 1]) + "</tr>\n";
      continue;
    }
    // A finding, "FILE:LINE:COLUMN: kind: text", beside its line.
    const std::string& f = found[r];
    const size_t line = finding_line(f, lines.size());
    body += "<tr><td>" + html_escaped(utf8_text(f)) + "</td><td>";
    if (line) body += "<a href=\"/entry/" + std::to_string(line) + "\">" + std::to_string(line) + "</a> " + html_escaped(utf8_text(lines.text(line - 1)));
    body += "</td></tr>\n";
  }
  body += "</table>\n<p>";
  if (*p > 1) body += "<a id=\"previous\" href=\"?page=" + std::to_string(*p - 1) + "\">previous</a> ";
  if (*p < pages) body += "<a id=\"next\" href=\"?page=" + std::to_string(*p + 1) + "\">next</a>";
  body += "</p>\n";
  return {200, page(title, body), kHtml};
}

namespace {

class Server {
 public:
  explicit Server(const ServeOptions& o, Console& con) : options_(o), con_(con) {}

  // The files as they are now: loaded anew when they changed.
  std::shared_ptr<const Loaded> current() {
    const FileStamp text = stamp_of(options_.files.text), index = stamp_of(options_.files.index);
    if (auto now = std::atomic_load(&loaded_); now && now->text == text && now->index == index) return now;
    std::lock_guard<std::mutex> hold(lock_);
    if (loaded_ && loaded_->text == text && loaded_->index == index) return loaded_;
    auto l = std::make_shared<Loaded>();
    l->text = text;
    l->index = index;
    try {
      const std::lock_guard<std::mutex> cores(crew_lock_);
      l->d = std::make_unique<Dictionary>(load_dictionary(options_.files, con_));
      // The index counted against the text now, once, not by the first
      // look-up that reads past its last entry: the answers then only
      // read the files. (The server's text is converted whole.)
      check_index_is_whole(*l->d);
      l->lines = std::make_unique<EntryLines>(*l->d);
    } catch (const Failure& f) {
      l->d.reset();
      l->lines.reset();
      l->error = f.on_command_line.empty() ? f.message : f.on_command_line;
      while (!l->error.empty() && (l->error.back() == '\n' || l->error.back() == ' ')) l->error.pop_back();
    }
    std::atomic_store(&loaded_, std::shared_ptr<const Loaded>(l));
    return l;
  }

  void api_lookup(const httplib::Request& req, httplib::Response& res) {
    const ApiQuery a = parse_api_query(req.get_param_value("q"), req.get_param_value("mode"),
                                       req.get_param_value("limit"), req.get_param_value("offset"));
    const auto l = current();
    // A search of the text runs on the cores, which one request at a time
    // may use.
    std::unique_lock<std::mutex> cores(crew_lock_, std::defer_lock);
    if (a.mode == ApiQuery::Substring) cores.lock();
    const Answer r = l->d ? api_lookup_answer(*l->d, *l->lines, a) : Answer{503, error_json(l->error), kJson};
    res.status = r.status;
    res.set_content(r.body, r.type);
  }

  void entry(const httplib::Request& req, httplib::Response& res) {
    const auto l = current();
    const Answer r = l->d ? entry_answer(*l->d, *l->lines, req.matches[1]) : Answer{503, error_page(l->error), kHtml};
    res.status = r.status;
    res.set_content(r.body, r.type);
  }

  void review(const httplib::Request& req, httplib::Response& res, bool json) {
    const auto l = current();
    const std::string which = req.matches[1];
    Answer r = json ? Answer{503, error_json(l->error), kJson} : Answer{503, error_page(l->error), kHtml};
    if (l->d) {
      std::lock_guard<std::mutex> hold(l->review_lock);
      auto at = l->reviews.find(which);
      if (at == l->reviews.end()) {
        const std::lock_guard<std::mutex> cores(crew_lock_);
        at = l->reviews.emplace(which, review_lines(*l->d, which)).first;
      }
      r = json ? review_json(which, at->second) : review_answer(*l->lines, which, at->second, req.get_param_value("page"));
    }
    res.status = r.status;
    res.set_content(r.body, r.type);
  }

  // The time a request's answer took inside the process, from the
  // routing to the answer made, counted by microseconds.
  void took(std::chrono::steady_clock::duration d) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    times_[size_t(std::clamp<int64_t>(us, 0, kTimeSlots - 1))].fetch_add(1, std::memory_order_relaxed);
  }
  std::string stats() const {
    uint64_t n = 0;
    std::vector<uint64_t> c(kTimeSlots);
    for (int k = 0; k < kTimeSlots; ++k) n += c[k] = times_[k].load(std::memory_order_relaxed);
    auto quantile = [&](double q) {
      const uint64_t want = uint64_t(q * double(n));
      uint64_t seen = 0;
      for (int k = 0; k < kTimeSlots; ++k) {
        if ((seen += c[k]) > want) return k;
      }
      return kTimeSlots - 1;
    };
    long rss_pages = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
      long size = 0;
      if (fscanf(f, "%ld %ld", &size, &rss_pages) != 2) rss_pages = 0;
      fclose(f);
    }
    return "{\"requests\":" + std::to_string(n) + ",\"median_us\":" + std::to_string(n ? quantile(0.5) : 0) +
           ",\"p99_us\":" + std::to_string(n ? quantile(0.99) : 0) + ",\"rss_kib\":" +
           std::to_string(rss_pages * (sysconf(_SC_PAGESIZE) / 1024)) + "}\n";
  }

  bool host_allowed(const httplib::Request& req) const {
    const std::string host = req.get_header_value("Host");
    const std::string port = ":" + std::to_string(port_);
    for (const std::string& name : {options_.bind, std::string("localhost"), std::string("127.0.0.1"), std::string("[::1]")}) {
      if (host == name + port) return true;
    }
    return false;
  }

  void set_port(int p) { port_ = p; }

 private:
  const ServeOptions& options_;
  Console& con_;
  std::mutex lock_;
  // Held by what runs on the cores (a load, a search of the text, a
  // review): the crews take one caller at a time. Taken last, after lock_
  // or a review's lock, never before them.
  std::mutex crew_lock_;
  std::shared_ptr<const Loaded> loaded_;  // read and replaced atomically
  static constexpr int kTimeSlots = 4096;  // the last holds 4 ms and more
  std::array<std::atomic<uint64_t>, kTimeSlots> times_{};
  int port_ = 0;
};

}  // namespace

int serve(const ServeOptions& options, Console& con) {
  Server server(options, con);
  // The files checked at the start, as by every command: a stale index is
  // refused here, not at the first request.
  if (const auto l = server.current(); !l->d) fail(l->error + "\n");
  // A connection is a descriptor: as many as the system lets this user
  // have, for many clients at once.
  if (rlimit files; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  httplib::Server http;
  const unsigned threads = std::max(64u, std::thread::hardware_concurrency());
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http.set_payload_max_length(4096);
  http.set_tcp_nodelay(true);  // an answer is two writes: no wait for the ack between them
  http.set_read_timeout(5, 0);
  http.set_write_timeout(5, 0);
  http.set_keep_alive_timeout(5);
  http.set_keep_alive_max_count(1000000);  // a client keeps its connection: no reconnecting by the thousand
  http.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (server.host_allowed(req)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("this server answers requests for its own address only\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  http.Get("/", [&](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html; charset=utf-8"); });
  http.Get("/api/lookup", [&](const httplib::Request& req, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    server.api_lookup(req, res);
    server.took(std::chrono::steady_clock::now() - start);
  });
  http.Get("/api/stats", [&](const httplib::Request&, httplib::Response& res) { res.set_content(server.stats(), kJson); });
  http.Get(R"(/review/(duplicates|kana|check))", [&](const httplib::Request& req, httplib::Response& res) { server.review(req, res, false); });
  http.Get(R"(/api/review/(duplicates|kana|check))", [&](const httplib::Request& req, httplib::Response& res) { server.review(req, res, true); });
  http.Get(R"(/entry/(\d{1,10}))", [&](const httplib::Request& req, httplib::Response& res) { server.entry(req, res); });
  // The library listens with a backlog of 5: many clients connecting at
  // once would wait for the kernel to send their handshake again. The
  // socket is noted as it is made, and listens with room for thousands.
  int listening = -1;
  http.set_socket_options([&listening](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = sock;
  });
  const int port = options.port == 0 ? http.bind_to_any_port(options.bind) : (http.bind_to_port(options.bind, options.port) ? options.port : -1);
  if (port < 0) fail("cannot listen on " + options.bind + ":" + std::to_string(options.port) + ": " + strerror(errno) + "\n");
  if (listening >= 0) ::listen(listening, 4096);
  server.set_port(port);
  const std::string host = options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind;
  // The address is the command's output, said with -q too.
  con.flush();
  const std::string said = "razerara: serving " + options.files.text + " at http://" + host + ":" + std::to_string(port) + "/\n";
  if (write(STDOUT_FILENO, said.data(), said.size()) < 0) {
  }
  if (!http.listen_after_bind()) fail("the server stopped: " + std::string(strerror(errno)) + "\n");
  return 0;
}

namespace {

// The search page: a box, results as one types (exact, prefix or
// substring), each result's line linked, the matched word marked; long
// lists paged. The text comes from the API and is put in as text, never
// as markup.
const char kPage[] = R"PAGE(<!DOCTYPE html>
<html lang="ja"><head><meta charset="utf-8"><title>razerara</title>
<style>
body { font-family: sans-serif; margin: 2em; }
input[type=search] { font-size: 1.3em; width: 24em; }
li { margin: .2em 0; } mark { background: #fd6; } .error { color: #b00; }
</style></head>
<body>
<p><a href="/review/duplicates">duplicate entries</a> | <a href="/review/kana">shared kana</a> | <a href="/review/check">check's findings</a></p>
<form id="form" onsubmit="return false">
<input type="search" id="q" name="q" autofocus autocomplete="off" placeholder="word, kana or romaji">
<label><input type="radio" name="mode" value="exact" checked> exact</label>
<label><input type="radio" name="mode" value="prefix"> prefix</label>
<label><input type="radio" name="mode" value="substring"> substring</label>
</form>
<p id="status"></p>
<ol id="results"></ol>
<button id="more" hidden>more</button>
<script>
"use strict";
const q = document.getElementById("q"), results = document.getElementById("results");
const status = document.getElementById("status"), more = document.getElementById("more");
let shown = 0, asked = 0;
function mode() { return document.querySelector("input[name=mode]:checked").value; }
async function search(from) {
  const word = q.value.trim(), ask = ++asked;
  if (from === 0) { results.textContent = ""; shown = 0; }
  more.hidden = true;
  if (!word) { status.textContent = ""; return; }
  const url = "/api/lookup?q=" + encodeURIComponent(word) + "&mode=" + mode() + "&limit=50&offset=" + from;
  const r = await fetch(url);
  const j = await r.json();
  if (ask !== asked) return;
  if (j.error) { status.textContent = j.error; status.className = "error"; return; }
  status.className = "";
  for (const x of j.results) {
    const li = document.createElement("li"), a = document.createElement("a"), m = document.createElement("mark");
    a.href = "/entry/" + x.line;
    a.className = "line";
    a.textContent = x.line;
    m.textContent = x.match;
    li.append(a, " ", x.before, m, x.after);
    results.append(li);
  }
  shown = from + j.results.length;
  status.textContent = shown === 0 ? "nothing found" : shown + (j.more ? "+" : "") + " lines";
  more.hidden = !j.more;
}
let timer = 0;
function soon() { clearTimeout(timer); timer = setTimeout(() => search(0), 80); }
q.addEventListener("input", soon);
for (const r of document.querySelectorAll("input[name=mode]")) r.addEventListener("change", soon);
more.addEventListener("click", () => search(shown));
const given = new URLSearchParams(location.search).get("q");
if (given) { q.value = given; search(0); }
</script>
</body></html>
)PAGE";

}  // namespace
