// serve: the API against razerara lookup for a table of words, the entry
// page's escaping, a stale index under a running server, a foreign Host,
// paths outside the routes, and many connections closed half-way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "helpers.h"

namespace {

const std::string kDict =
    "漢字 [かんじ] /Chinese characters/kanji/\n"
    "感じ [かんじ] /feeling/sense/\n"
    "常用漢字 [じょうようかんじ] /kanji for general use/\n"
    "新聞 [しんぶん] /newspaper/\n"
    "カメラ /camera/\n"
    "Tokyo [とうきょう] /Tokyo (capital)/\n"
    "悪 [あく] /<script>alert(1)</script>/\n";

// The server, started in the scratch folder on a free port.
class Served {
 public:
  Served() {
    int out[2];
    if (pipe(out) != 0) abort();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(kRazerara, kRazerara, "-q", "serve", "--port", "0", (char*)nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) said += c;
    close(out[0]);
    const size_t at = said.find("http://127.0.0.1:");
    if (at != std::string::npos) port_ = std::stoi(said.substr(at + 17));
    if (port_ == 0) ADD_FAILURE() << "the server said: " << said;
  }
  ~Served() {
    kill(pid_, SIGTERM);
    int ws;
    waitpid(pid_, &ws, 0);
  }
  int port() const { return port_; }
  httplib::Result get(const std::string& path, const std::string& host = "") const {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    httplib::Headers h;
    if (!host.empty()) h.emplace("Host", host);
    return c.Get(path.c_str(), h);
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The "text" fields of the API's answer, a line each.
std::string TextsOf(const std::string& json) {
  std::string lines;
  for (size_t at = json.find("\"text\":\""); at != std::string::npos; at = json.find("\"text\":\"", at + 1)) {
    const size_t from = at + 8, to = json.find("\",\"before\"", from);
    lines += json.substr(from, to - from) + "\n";
  }
  return lines;
}

TEST(Serve, ApiAnswersAsLookupDoes) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc(kDict));
  Served s;
  ASSERT_GT(s.port(), 0);
  const struct {
    std::string q, mode;
    std::vector<std::string> lookup_args;
  } cases[] = {
      {"kanji", "exact", {}},                       // a gloss word, and romaji as the reading
      {"%E6%BC%A2%E5%AD%97", "exact", {}},          // 漢字
      {"%E3%81%8B%E3%82%93", "prefix", {"--prefix"}},  // かん
      {"KANJI", "exact", {}},                       // capitals
      {"%E3%81%8B%E3%82%81%E3%82%89", "exact", {}}, // かめら: katakana folded
      {"shinbun", "exact", {}},                     // Hepburn
      {"sinbun", "exact", {}},                      // Kunrei
      {"tokyo", "exact", {}},
      {"%E6%BC%A2%E5%AD%97", "substring", {"--contains"}},
      {"nothing", "exact", {}},
  };
  for (const auto& c : cases) {
    const auto r = s.get("/api/lookup?q=" + c.q + "&mode=" + c.mode);
    ASSERT_TRUE(r) << c.q;
    EXPECT_EQ(r->status, 200) << c.q;
    std::vector<std::string> argv = {kRazerara, "-q", "--utf8", "lookup"};
    argv.insert(argv.end(), c.lookup_args.begin(), c.lookup_args.end());
    argv.push_back(httplib::detail::decode_url(c.q, false));
    const RunResult looked = RunProgram(argv, "");
    EXPECT_EQ(TextsOf(r->body), looked.out) << c.q << " " << c.mode;
  }
  // The written-out expectations of a few, from the table above.
  EXPECT_EQ(TextsOf(s.get("/api/lookup?q=sinbun")->body), "新聞 [しんぶん] /newspaper/\n");
  EXPECT_EQ(TextsOf(s.get("/api/lookup?q=%E6%BC%A2%E5%AD%97&mode=substring")->body),
            "漢字 [かんじ] /Chinese characters/kanji/\n常用漢字 [じょうようかんじ] /kanji for general use/\n");
  // A word holding a newline is in no line (it matched across two, and the
  // answer cut the line past its end).
  const auto across = s.get("/api/lookup?q=%2F%0A&mode=substring");
  EXPECT_EQ(across->status, 200);
  EXPECT_EQ(TextsOf(across->body), "");
  // Paged: one at a time.
  const std::string first = s.get("/api/lookup?q=kanji&limit=1")->body;
  EXPECT_NE(first.find("\"more\":true"), std::string::npos) << first;
  EXPECT_EQ(TextsOf(first), "常用漢字 [じょうようかんじ] /kanji for general use/\n");  // "kanji " sorts before "kanji/"
  // Bad queries: a status and the reason.
  for (const std::string q : {"/api/lookup", "/api/lookup?q=a&mode=fuzzy", "/api/lookup?q=a&limit=0",
                              "/api/lookup?q=a&limit=x", "/api/lookup?q=a&offset=-1"}) {
    const auto r = s.get(q);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << q;
    EXPECT_NE(r->body.find("\"error\""), std::string::npos) << q;
  }
}

TEST(Serve, PagesEscapeTheTextAndStayInsideTheirRoutes) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc(kDict));
  Served s;
  const auto page = s.get("/entry/7");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body.find("<script>alert"), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("/&lt;<a class=\"word\" href=\"/?q=script\">script</a>&gt;"), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("<a class=\"word\" href=\"/?q=alert\">alert</a>"), std::string::npos) << page->body;
  const auto api = s.get("/api/lookup?q=alert");
  EXPECT_NE(api->body.find("/<script>alert(1)</script>/"), std::string::npos) << api->body;  // JSON, shown as text
  EXPECT_EQ(s.get("/entry/8")->status, 404);
  EXPECT_EQ(s.get("/entry/0")->status, 404);
  for (const std::string path : {"/../../etc/passwd", "/nomik", "/nomik.zri", "/entry/../../etc/passwd", "/api"}) {
    const auto r = s.get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
  }
  // Another host's name (a page elsewhere, through DNS rebinding).
  EXPECT_EQ(s.get("/api/lookup?q=kanji", "evil.example:" + std::to_string(s.port()))->status, 403);
  EXPECT_EQ(s.get("/api/lookup?q=kanji", "localhost:" + std::to_string(s.port()))->status, 200);
  const auto home = s.get("/");
  EXPECT_EQ(home->status, 200);
  EXPECT_NE(home->body.find("<input type=\"search\""), std::string::npos);
}

// The rows of a review page: each cell's text, "N TEXT" for a linked line.
std::vector<std::string> CellsOf(const std::string& html) {
  std::vector<std::string> cells;
  for (size_t at = html.find("<td>"); at != std::string::npos; at = html.find("<td>", at + 1)) {
    std::string cell = html.substr(at + 4, html.find("</td>", at) - at - 4), text;
    for (size_t k = 0; k < cell.size(); ++k) {
      if (cell[k] == '<') {
        k = cell.find('>', k);
        continue;
      }
      text += cell[k];
    }
    cells.push_back(text);
  }
  return cells;
}

TEST(Serve, ReviewPagesShowWhatTheCommandsFind) {
  ScratchDir dir;
  const std::string dict = kDict + "生 [なま] /raw/\n生 [なま] /draft beer/\nかんじ /feeling/\n壊 [こわ /broken/\n";
  WriteIndexedDictionary(Euc(dict));
  Served s;
  for (const auto& [page, command] : {std::pair<std::string, std::string>{"duplicates", "duplicates"}, {"kana", "duplicate-kana"}}) {
    const auto r = s.get("/review/" + page);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << page;
    // The command's own lines, "TEXT(N)", as the page's cells, "N TEXT".
    const RunResult listed = RunProgram({kRazerara, "-q", "--utf8", "--line-numbers", command, "-o", "-"}, "");
    std::vector<std::string> expected;
    std::istringstream in(listed.out);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t open = line.rfind('(');
      expected.push_back(line.substr(open + 1, line.size() - open - 2) + " " + line.substr(0, open));
    }
    EXPECT_FALSE(expected.empty()) << command;
    EXPECT_EQ(CellsOf(r->body), expected) << page;
  }
  // Written out for the duplicates: the two lines of 生 [なま], linked.
  EXPECT_EQ(CellsOf(s.get("/review/duplicates")->body),
            (std::vector<std::string>{"9 生 [なま] /draft beer/", "8 生 [なま] /raw/"}));  // in index order
  const auto found = s.get("/review/check");
  const std::vector<std::string> cells = CellsOf(found->body);
  ASSERT_EQ(cells.size(), 2u) << found->body;
  EXPECT_EQ(cells[0].rfind("nomik:11:", 0), 0u) << cells[0];
  EXPECT_EQ(cells[1], "11 壊 [こわ /broken/");
  // The same lists as JSON.
  const auto pairs = s.get("/api/review/duplicates");
  EXPECT_EQ(pairs->body,
            "{\"review\":\"duplicates\",\"pairs\":[[{\"line\":9,\"text\":\"生 [なま] /draft beer/\"},"
            "{\"line\":8,\"text\":\"生 [なま] /raw/\"}]]}\n");
  const auto findings = s.get("/api/review/check");
  EXPECT_EQ(findings->body.rfind("{\"review\":\"check\",\"findings\":[{\"line\":11,\"finding\":\"nomik:11:", 0), 0u)
      << findings->body;
  EXPECT_EQ(s.get("/review/kana?page=2")->status, 404);
  EXPECT_EQ(s.get("/review/other")->status, 404);
}

TEST(Serve, StaleIndexAnswersNothing) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc(kDict));
  Served s;
  EXPECT_EQ(s.get("/api/lookup?q=kanji")->status, 200);
  // An edit without a new index: the next request says so.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteFile("nomik", Euc(kDict + "空 [そら] /sky/\n"));
  auto r = s.get("/api/lookup?q=kanji");
  EXPECT_EQ(r->status, 503);
  EXPECT_NE(r->body.find("Rebuild it with razerara-index"), std::string::npos) << r->body;
  EXPECT_EQ(TextsOf(r->body), "");
  EXPECT_EQ(s.get("/entry/1")->status, 503);
  // Rebuilt: answered from the new files.
  ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
  r = s.get("/api/lookup?q=sky");
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(TextsOf(r->body), "空 [そら] /sky/\n");
}

TEST(Serve, StaleIndexRefusedAtStart) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc(kDict));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteFile("nomik", Euc(kDict + "空 [そら] /sky/\n"));
  const RunResult r = RunProgram({kRazerara, "-q", "serve", "--port", "0"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Rebuild it with razerara-index"), std::string::npos) << r.err;
}

// An index cut short (its last entries gone, the file's length still in
// entry 0) fits every entry it holds: it is counted against the text when
// the server loads it, not by the first look-up that reads past its end
// (which failed that request and let the next ones answer).
TEST(Serve, CutIndexRefusedAtStart) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc(kDict));
  const std::string zri = ReadFile("nomik.zri");
  WriteFile("nomik.zri", zri.substr(0, zri.size() - 4));
  const RunResult r = RunProgram({"/usr/bin/timeout", "10", kRazerara, "-q", "serve", "--port", "0"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Rebuild it with razerara-index"), std::string::npos) << r.err;
}

// Searches of the text run on the cores: many at once (on a text large
// enough to be shared among them) each answer as one alone does, and the
// server goes on answering.
TEST(Serve, SearchesAtOnceAnswerAsOneAlone) {
  ScratchDir dir;
  std::string dict;
  for (int i = 0; dict.size() < (3u << 20) / 2; ++i) {
    dict += "語" + std::to_string(i) + " [ご] /word number " + std::to_string(i) + (i % 97 == 0 ? " zebra" : "") + "/\n";
  }
  WriteIndexedDictionary(Euc(dict));
  Served s;
  const std::string path = "/api/lookup?q=zebra&mode=substring&limit=40";
  const auto alone = s.get(path);
  ASSERT_TRUE(alone);
  ASSERT_EQ(alone->status, 200);
  ASSERT_EQ(std::count(alone->body.begin(), alone->body.end(), '{'), 41) << "forty lines and the answer";
  std::vector<std::thread> clients;
  std::vector<std::string> bodies(24);
  for (size_t k = 0; k < bodies.size(); ++k) {
    clients.emplace_back([&, k] {
      const auto r = s.get(k % 3 == 2 ? "/review/duplicates" : path);
      bodies[k] = r ? (k % 3 == 2 ? std::to_string(r->status) : r->body) : "no answer";
    });
  }
  for (std::thread& t : clients) t.join();
  for (size_t k = 0; k < bodies.size(); ++k) EXPECT_EQ(bodies[k], k % 3 == 2 ? "200" : alone->body) << k;
  const auto after = s.get("/api/lookup?q=zebra&mode=substring&limit=1");
  ASSERT_TRUE(after) << "the server went away";
  EXPECT_EQ(after->status, 200);
}

TEST(Serve, ManyConnectionsClosedHalfWay) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc(kDict));
  Served s;
  std::vector<int> socks;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(s.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int k = 0; k < 1000; ++k) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) break;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      break;
    }
    if (k % 2 == 0) {
      const std::string half = "GET /api/lookup?q=kan";
      if (write(fd, half.data(), half.size()) < 0) {
      }
    }
    socks.push_back(fd);
  }
  EXPECT_GE(socks.size(), 500u);
  for (int fd : socks) close(fd);
  // Still answering, and answering right.
  const auto r = s.get("/api/lookup?q=shinbun");
  ASSERT_TRUE(r);
  EXPECT_EQ(TextsOf(r->body), "新聞 [しんぶん] /newspaper/\n");
}

}  // namespace
