// Tests of kestrom-server against hostile clients on raw loopback sockets: slow heads, oversized bodies, a
// folder swapped for a link while requests run, forged log lines and abusive Range headers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "setup_server_fixture.h"
#include "support/files.h"

namespace kestrom {
namespace {

using setup_server_test::PackageBytes;
using setup_server_test::ReadAll;
using setup_server_test::ServerProcess;
using setup_server_test::WriteFile;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

constexpr const char* kConfig = R"({"apps": {"orvel": {"default": {"fields": {"msg": "hello"}}}}})";

// A client connection to the server on loopback that sends and reads exactly what the test says.
class RawClient {
 public:
  explicit RawClient(int port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(socket_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }

  // Sends all of `bytes`; false when the server ended the connection or took nothing for 5 seconds.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      pollfd entry{socket_, POLLOUT, 0};
      if (::poll(&entry, 1, 5000) <= 0) return false;
      const ssize_t put = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put < 0 && errno == EAGAIN) continue;
      if (put <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
  }

  // Whether the server sent something (or ended the connection) that is not read yet.
  bool HasAnswer() const {
    pollfd entry{socket_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
  }

  // Reads what is there without waiting; true once the server has ended the connection (orderly or not).
  bool ServerEnded() {
    if (ended_) return true;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        received_.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      ended_ = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      return ended_;
    }
  }

  // What the server sent until it ended the connection, or until `limit` passed.
  std::string ReadToEnd(Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (!ServerEnded() && Clock::now() < deadline) {
      pollfd entry{socket_, POLLIN, 0};
      ::poll(&entry, 1, 50);
    }
    return received_;
  }

 private:
  int socket_ = -1;
  bool connected_ = false;
  bool ended_ = false;
  std::string received_;
};

// The kestrom-server process that this test started (a child of this process), or -1.
pid_t ServerPid() {
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadAll(entry.path() / "stat");
    const std::size_t name_end = stat.rfind(')');
    if (stat.find("(kestrom-server)") == std::string::npos || name_end == std::string::npos) continue;
    int parent = -1;
    char state = 0;
    if (std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid()) {
      return static_cast<pid_t>(std::stoi(name));
    }
  }
  return -1;
}

// The peak resident memory of process `pid` in KiB (VmHWM), or -1.
long PeakMemoryKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class SetupServerHostileTest : public setup_server_test::SetupServerFixture {
 protected:
  void SetUp() override {
    SetupServerFixture::SetUp();
    WriteFile(Config(), kConfig);
  }
};

// Ten clients trickle a header line every half second, two hundred stop halfway through their heads: the
// server cuts each off once its head is overdue (10 s), and answers a normal request meanwhile at once.
TEST_F(SetupServerHostileTest, SlowHeadsAreCutOffAndHoldUpNoOtherRequest) {
  ServerProcess server(HttpArguments(), Log());
  ASSERT_FALSE(server.Base().empty()) << server.FirstLine();
  std::vector<std::unique_ptr<RawClient>> trickling;
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < 10; ++i) {
    trickling.push_back(std::make_unique<RawClient>(server.Port()));
    ASSERT_TRUE(trickling.back()->Send("GET /packages/base.pkg HTTP/1.1\r\n"));
  }
  for (int i = 0; i < 200; ++i) {
    stalled.push_back(std::make_unique<RawClient>(server.Port()));
    ASSERT_TRUE(stalled.back()->Send("GET /packages/base.pkg HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  }
  const auto all_ended = [](std::vector<std::unique_ptr<RawClient>>& clients) {
    bool ended = true;
    for (auto& client : clients) ended = client->ServerEnded() && ended;
    return ended;
  };

  // Before: a server without a deadline for the whole head kept the trickling clients for as long as they
  // trickled, and its 8 threads made every other client wait for them (25 s and more).
  const auto start = Clock::now();
  for (int line = 0; Clock::now() - start < 25s; ++line) {
    for (auto& client : trickling) {
      if (!client->ServerEnded()) client->Send("X-Line-" + std::to_string(line) + ": a\r\n");
    }
    if (line == 4) {
      SCOPED_TRACE("a normal request while the slow clients are connected");
      httplib::Client normal("127.0.0.1", server.Port());
      normal.set_read_timeout(30, 0);
      const auto asked = Clock::now();
      const httplib::Result result = normal.Get("/packages/base.pkg");
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, 200);
      EXPECT_LT(Clock::now() - asked, 3s);
    }
    if (all_ended(trickling) && all_ended(stalled)) break;
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_TRUE(all_ended(trickling));
  EXPECT_TRUE(all_ended(stalled));
  EXPECT_LT(Clock::now() - start, 20s);
}

// A body larger than the method allows is refused from its head: 413 before the body is read, whatever the
// path, and the server's memory does not grow with what the client goes on sending.
TEST_F(SetupServerHostileTest, OversizedBodiesAreRefusedBeforeTheyAreRead) {
  ServerProcess server(HttpArguments(), Log());
  ASSERT_FALSE(server.Base().empty()) << server.FirstLine();
  const pid_t pid = ServerPid();
  ASSERT_GT(pid, 0);
  const long peak_before = PeakMemoryKiB(pid);

  constexpr std::uint64_t kOffered = 300ull << 20;
  constexpr std::size_t kPiece = 64 * 1024;
  const std::string length = "Content-Length: " + std::to_string(kOffered) + "\r\n";
  struct Case {
    const char* name;
    std::string head;
    bool chunked;
    const char* status;  // the answer's status line begins so
  };
  const Case cases[] = {
      {"a form of 300 MB", "POST /cgi/kestrom/kestrom.php HTTP/1.1\r\nHost: h\r\n" + length + "\r\n", false,
       "HTTP/1.1 413"},
      {"to a path that does not exist", "POST /nothing HTTP/1.1\r\nHost: h\r\n" + length + "\r\n", false,
       "HTTP/1.1 413"},
      {"a GET with a body", "GET /packages/base.pkg HTTP/1.1\r\nHost: h\r\n" + length + "\r\n", false, "HTTP/1.1 413"},
      {"waiting for 100-continue",
       "POST /cgi/kestrom/kestrom.php HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n" + length + "\r\n", false,
       "HTTP/1.1 413"},
      {"chunked, no length", "POST /cgi/kestrom/kestrom.php HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n",
       true, "HTTP/1.1 4"},
  };
  const std::string piece(kPiece, 'x');
  const std::string chunk = "10000\r\n" + piece + "\r\n";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send(test.head));
    std::uint64_t sent = 0;
    while (sent < kOffered && !client.HasAnswer() && client.Send(test.chunked ? chunk : piece)) sent += kPiece;
    EXPECT_THAT(client.ReadToEnd(10s).substr(0, 200), StartsWith(test.status));
    // What the socket buffers took before the answer came, far from all of it.
    EXPECT_LT(sent, 32ull << 20);
  }
  EXPECT_LT(PeakMemoryKiB(pid) - peak_before, 64 * 1024) << "KiB more at the peak";
}

// A folder of the root swapped with a link to a folder outside it, again and again while requests run: each
// request serves the file inside or is refused, never the file outside.
TEST_F(SetupServerHostileTest, AFolderSwappedForALinkNeverLeadsOutOfTheRoot) {
  WriteFile(Root() / "swap" / "file.pkg", "inside");
  WriteFile(folder_ / "outside" / "file.pkg", "OUTSIDE");
  fs::create_directory_symlink(folder_ / "outside", Root() / "swap-link");
  ServerProcess server(HttpArguments(), Log());
  ASSERT_FALSE(server.Base().empty()) << server.FirstLine();

  std::atomic<bool> swapping{true};
  std::thread swapper([&] {
    const std::string folder = (Root() / "swap").string();
    const std::string link = (Root() / "swap-link").string();
    const auto until = Clock::now() + 3s;
    while (Clock::now() < until) ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    swapping = false;
  });
  httplib::Client client("127.0.0.1", server.Port());
  int inside = 0;
  int refused = 0;
  int outside = 0;
  while (swapping) {
    const httplib::Result result = client.Get("/swap/file.pkg");
    if (!result) continue;
    if (result->status == 200 && result->body == "inside")
      ++inside;
    else if (result->status == 403)
      ++refused;
    else if (result->body.find("OUTSIDE") != std::string::npos)
      ++outside;
  }
  swapper.join();
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 0);
  EXPECT_GT(refused, 0);
}

// Whatever bytes a request path holds, each request is one log line and its path one field.
TEST_F(SetupServerHostileTest, ARequestPathCannotForgeOrColourTheLog) {
  ServerProcess server(HttpArguments(), Log());
  ASSERT_FALSE(server.Base().empty()) << server.FirstLine();
  struct Case {
    const char* sent;    // the request target as sent
    const char* logged;  // how the path and status stand in the log line
  };
  const Case cases[] = {
      {"/a%0d%0a2026-01-01T00:00:00Z%20127.0.0.1:1%20GET%20/forged%20200%200",
       R"( GET /a\x0D\x0A2026-01-01T00:00:00Z\x20127.0.0.1:1\x20GET\x20/forged\x20200\x200 404 )"},
      {"/b%1b[31mred%7f", R"( GET /b\x1B[31mred\x7F 404 )"},
      {"/c%ff%c3(d", R"( GET /c\xFF\xC3(d 404 )"},
      {"/e%5c%22q", R"( GET /e\\\"q 403 )"},  // a backslash is refused in a path
      {"/%C4%8Dvor%C2%85", R"( GET /)"
                           "\xC4\x8D"
                           R"(vor\xC2\x85 404 )"},
  };
  for (const Case& test : cases) {
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send(std::string("GET ") + test.sent + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
    EXPECT_THAT(client.ReadToEnd(10s), StartsWith("HTTP/1.1 40"));
  }
  EXPECT_EQ(server.StopWith(SIGTERM), 0);

  const std::string log = ReadAll(Log());
  const std::vector<std::string> lines = testing::ReadLines(Log());
  ASSERT_EQ(lines.size(), std::size(cases)) << log;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.sent);
    EXPECT_THAT(log, HasSubstr(test.logged));
  }
}

// At most 8 ranges, ascending and apart, are answered part by part, each part with the file's real size; a Range
// header beyond that gets the whole file once.
TEST_F(SetupServerHostileTest, RangesAreFewAndCarryTheFileSize) {
  ServerProcess server(HttpArguments(), Log());
  ASSERT_FALSE(server.Base().empty()) << server.FirstLine();
  const std::string stored = PackageBytes();
  const std::string size = std::to_string(stored.size());

  std::string repeated = "bytes=0-";
  for (int i = 1; i < 200; ++i) repeated += ",0-";
  std::string nine = "bytes=0-0";
  for (int i = 1; i < 9; ++i) nine += "," + std::to_string(i * 10) + "-" + std::to_string(i * 10);
  struct Case {
    std::string range;
    int status;
    std::vector<std::pair<std::string, std::string>> parts;  // Content-Range and bytes of each part (206)
  };
  const Case cases[] = {
      {repeated, 200, {}},
      {"bytes=0-99,50-149", 200, {}},  // overlapping
      {"bytes=100-199,0-9", 200, {}},  // out of order
      {nine, 200, {}},
      {"bytes=-10",
       206,
       {{"bytes " + std::to_string(stored.size() - 10) + "-" + std::to_string(stored.size() - 1) + "/" + size,
         stored.substr(stored.size() - 10)}}},
      {"bytes=0-9,300000-300099",
       206,
       {{"bytes 0-9/" + size, stored.substr(0, 10)}, {"bytes 300000-300099/" + size, stored.substr(300000, 100)}}},
  };
  httplib::Client client("127.0.0.1", server.Port());
  for (const Case& test : cases) {
    SCOPED_TRACE(test.range.substr(0, 40));
    const httplib::Result result = client.Get("/packages/base.pkg", {{"Range", test.range}});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, test.status);
    if (test.status == 200) {
      EXPECT_EQ(result->body.size(), stored.size());
      EXPECT_FALSE(result->has_header("Content-Range"));
    } else if (test.parts.size() == 1) {
      EXPECT_EQ(result->get_header_value("Content-Range"), test.parts[0].first);
      EXPECT_TRUE(result->body == test.parts[0].second);
    } else {
      EXPECT_THAT(result->get_header_value("Content-Type"), StartsWith("multipart/byteranges; boundary="));
      for (const auto& [content_range, bytes] : test.parts) {
        EXPECT_NE(result->body.find("Content-Range: " + content_range + "\r\n\r\n" + bytes + "\r\n"), std::string::npos)
            << content_range;
      }
    }
  }
}

}  // namespace
}  // namespace kestrom
