// Tests of kestrom-server, run as a process on a loopback port: setup answers read back through the client's
// envelope reader, files served from its root only, HTTPS, the request log and a clean stop on SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "core/future.h"
#include "core/object.h"
#include "local_servers.h"
#include "net/http.h"
#include "net/net_data_filer.h"
#include "setup_server_fixture.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/server_process.h"
#include "support/wait.h"

namespace kestrom {
namespace {

using setup_server_test::kSetupPath;
using setup_server_test::PackageBytes;
using setup_server_test::ReadAll;
using setup_server_test::ServerProcess;
using setup_server_test::WriteFile;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// Croatian letters (č, ž) fit format 1; everything else in the answers is ASCII.
constexpr const char* kConfig = R"({"apps": {
  "orvel": {
    "versions": {
      "5.1": {"fields": {"files": "http://h/a.pkg;http://h/b.pkg", "version": "5.2.0.7",
                         "msg": {"en": "Hello#13#10there", "hr": "Bok \u010d\u017e"}}},
      "5.0": {"format": 1, "fields": {"title": {"en": "Orvel", "hr": "\u010cetvrtak"}, "base_files": "http://h/b"}},
      "4.9": {"status": 2}
    },
    "default": {"setup_link": "http://h/new-setup", "fields": {"msg": "Please update"}}
  },
  "closed": {"versions": {"1.0": {"status": 3}}}
}})";

// What the client's envelope reader makes of one setup request.
struct Envelope {
  bool parsed = false;
  int status = 0;
  int format = 0;
  std::string payload;
};

Envelope PostSetupRequest(const std::string& url, const std::string& app, const std::string& ver) {
  TNxHTTP http;
  XOwned<TXNetDataFiler> filer = XMakeOwned<TXNetDataFiler>();
  http.Post(url, {"app=" + app, "ver=" + ver}, filer->Buffer);
  Envelope read;
  read.parsed = filer->Parse();
  read.status = filer->Status;
  read.format = filer->Format;
  read.payload = filer->Payload;
  return read;
}

class SetupServerTest : public setup_server_test::SetupServerFixture {
 protected:
  void SetUp() override {
    SetupServerFixture::SetUp();
    WriteFile(Config(), kConfig);
  }
};

TEST_F(SetupServerTest, SetupRequestIsAnsweredFromTheConfiguration) {
  ServerProcess server(HttpArguments(), Log());
  ASSERT_THAT(server.Base(), HasSubstr("http://127.0.0.1:")) << server.FirstLine();
  const std::string url = server.Base() + kSetupPath;

  struct Case {
    const char* name;
    const char* app;
    const char* ver;
    Envelope expected;
  };
  const Case cases[] = {
      {"configured version, localized msg",
       "orvel",
       "5.1",
       {true, 1, 0,
        "<files>http://h/a.pkg;http://h/b.pkg</files><version>5.2.0.7</version>"
        "<msg><hr>Bok \xC4\x8D\xC5\xBE</hr><en>Hello#13#10there</en></msg>"}},
      {"format 1 decodes to the same keys",
       "orvel",
       "5.0",
       {true, 1, 1,
        "<title><hr>\xC4\x8C"
        "etvrtak</hr><en>Orvel</en></title><base_files>http://h/b</base_files>"}},
      {"version without an entry: the default",
       "orvel",
       "9.9",
       {true, 1, 0, "<setup_link>http://h/new-setup</setup_link><msg>Please update</msg>"}},
      {"status 2: no payload", "orvel", "4.9", {true, 2, 0, ""}},
      {"unknown application: refused", "nobody", "5.1", {false, 3, 0, ""}},
      {"configured refusal", "closed", "1.0", {false, 3, 0, ""}},
      {"version with neither entry nor default: refused", "closed", "2.0", {false, 3, 0, ""}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Envelope read = PostSetupRequest(url, test.app, test.ver);
    EXPECT_EQ(read.parsed, test.expected.parsed);
    EXPECT_EQ(read.status, test.expected.status);
    if (read.status == 1) {
      EXPECT_EQ(read.format, test.expected.format);
    }
    EXPECT_EQ(read.payload, test.expected.payload);
  }

  // The program's own request path: PostData resolves with the payload, or rejects a refusal with "HTTP".
  XRef<INxFuture> answer;
  TNxHTTP::PostData(url, {"app=orvel", "ver=9.9"}, nullptr, answer);
  ASSERT_TRUE(answer->Result().Succeeded());
  EXPECT_THAT(answer->Result().ValueAs<std::string>(), HasSubstr("<setup_link>http://h/new-setup</setup_link>"));
  TNxHTTP::PostData(url, {"app=nobody", "ver=5.1"}, nullptr, answer);
  ASSERT_TRUE(answer->Result().Failed());
  EXPECT_EQ(answer->Result().GetError(), "HTTP");
}

TEST_F(SetupServerTest, FilesAreServedFromTheRootOnly) {
  ServerProcess server(HttpArguments(), Log());
  ASSERT_FALSE(server.Base().empty()) << server.FirstLine();

  const std::unique_ptr<XMemoryStream> package = TNxHTTP::GetStream(server.Base() + "/packages/base.pkg", nullptr);
  ASSERT_NE(package, nullptr);
  EXPECT_TRUE(std::string(package->Bytes().begin(), package->Bytes().end()) == PackageBytes());

  // The paths go out as written (a browser or libcurl would squash the dot segments first).
  httplib::Client client("127.0.0.1", server.Port());
  struct Case {
    const char* path;
    int status;
  };
  const Case cases[] = {
      {"/packages/base.pkg", 200},
      {"/packages/missing.pkg", 404},
      {"/packages", 404},                       // a folder is not a file
      {"/../secret.txt", 403},                  // dot segments
      {"/packages/%2E%2E/../secret.txt", 403},  // encoded dot segments, decoded by the server
      {"//etc/passwd", 403},                    // absolute after the leading slash
      {"/escape/secret.txt", 403},              // a symbolic link leading out of the root
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    const httplib::Result result = client.Get(test.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, test.status);
    if (test.status == 200) {
      EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(PackageBytes().size()));
    } else {
      EXPECT_THAT(result->body, HasSubstr(std::to_string(test.status)));
      EXPECT_THAT(result->body, ::testing::Not(HasSubstr("outside the root")));
    }
  }
  // Ranges (a resumed download asks for one) are read from the file's middle and end at its end.
  const std::string stored = PackageBytes();
  struct RangeCase {
    std::string range;
    int status;
    std::string body;
  };
  const RangeCase ranges[] = {
      {"bytes=262000-262999", 206, stored.substr(262000, 1000)},  // across a chunk boundary
      {"bytes=" + std::to_string(stored.size() - 10) + "-99999999", 206, stored.substr(stored.size() - 10)},
      {"bytes=" + std::to_string(stored.size()) + "-", 416, ""},
  };
  for (const RangeCase& test : ranges) {
    SCOPED_TRACE(test.range);
    const httplib::Result result = client.Get("/packages/base.pkg", {{"Range", test.range}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, test.status);
    if (test.status == 206) {
      EXPECT_TRUE(result->body == test.body);
    }
  }
  // What the client's GET makes of a missing file: the 404 page as the body.
  const std::unique_ptr<XMemoryStream> missing = TNxHTTP::GetStream(server.Base() + "/packages/none.pkg", nullptr);
  ASSERT_NE(missing, nullptr);
  EXPECT_THAT(std::string(missing->Bytes().begin(), missing->Bytes().end()), HasSubstr("404 Not Found"));
}

TEST_F(SetupServerTest, HttpsWithAThrowawayCertificate) {
  const std::optional<testing::ThrowawayCertificate> made = testing::MakeThrowawayCertificate(folder_);
  ASSERT_TRUE(made.has_value()) << "openssl could not make a certificate";
  const fs::path certificate = made->Certificate;
  const fs::path key = made->Key;
  ServerProcess server({"--config", Config().string(), "--root", Root().string(), "--port", "0", "--cert",
                        certificate.string(), "--key", key.string()},
                       Log());
  ASSERT_THAT(server.Base(), HasSubstr("https://127.0.0.1:")) << server.FirstLine();
  environment_.Set("KESTROM_CA_BUNDLE", certificate.string());

  XRef<INxFuture> answer;
  TNxHTTP::PostData(server.Base() + kSetupPath, {"app=orvel", "ver=9.9"}, nullptr, answer);
  ASSERT_TRUE(answer->Result().Succeeded());
  EXPECT_THAT(answer->Result().ValueAs<std::string>(), HasSubstr("<msg>Please update</msg>"));
  const std::unique_ptr<XMemoryStream> package = TNxHTTP::GetStream(server.Base() + "/packages/base.pkg", nullptr);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->Bytes().size(), PackageBytes().size());
}

TEST_F(SetupServerTest, SigtermStopsCleanlyAfterLoggingEachRequest) {
  ServerProcess server(HttpArguments(), Log());
  ASSERT_FALSE(server.Base().empty()) << server.FirstLine();
  ASSERT_NE(TNxHTTP::GetStream(server.Base() + "/packages/base.pkg", nullptr), nullptr);
  ASSERT_NE(TNxHTTP::GetStream(server.Base() + "/nothing", nullptr), nullptr);
  EXPECT_EQ(server.StopWith(SIGTERM), 0);

  std::vector<std::string> lines = testing::ReadLines(Log());
  ASSERT_EQ(lines.size(), 2u) << ReadAll(Log());
  // A request is logged once its answer has gone out, so the two lines may come in either order.
  if (lines[0].find(" GET /nothing ") != std::string::npos) std::swap(lines[0], lines[1]);
  EXPECT_THAT(lines[0], ::testing::MatchesRegex(R"(\S+Z 127\.0\.0\.1:[0-9]+ GET /packages/base\.pkg 200 )" +
                                                std::to_string(PackageBytes().size())));
  EXPECT_THAT(lines[1], HasSubstr(" GET /nothing 404 "));
}

// A loopback port that was free a moment ago: the server's own URLs in its configuration must name its port
// before it starts.
int FreePort() {
  int descriptor = -1;
  const int port = testing::BindLoopback(descriptor, false);
  ::close(descriptor);
  return port;
}

std::string Sha256Sum(const fs::path& file) {
  return testing::RunShell("sha256sum '" + file.string() + "'").out.substr(0, 64);
}

// The text of "<key>...</key>" in `payload`; nothing when the key is absent.
std::optional<std::string> KeyOf(const std::string& payload, const std::string& key) {
  const std::size_t start = payload.find("<" + key + ">");
  if (start == std::string::npos) return std::nullopt;
  const std::size_t text = start + key.size() + 2;
  return payload.substr(text, payload.find("</" + key + ">", text) - text);
}

// "hashes": "auto": every download under the server's own root gets the SHA-256 of the file as it is at the
// time of the request; downloads elsewhere keep what the configuration says, if anything.
TEST_F(SetupServerTest, AutoHashesAreThoseOfTheServedFiles) {
  const int port = FreePort();
  const std::string own = "http://127.0.0.1:" + std::to_string(port);
  const fs::path a = Root() / "packages" / "a.pkg";
  const fs::path b = Root() / "packages" / "b c.pkg";
  const fs::path base = Root() / "packages" / "base.pkg";
  WriteFile(a, "first a");
  WriteFile(b, "b bytes");
  const std::string hand_written = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  WriteFile(Config(), R"({"hashes": "auto", "apps": {"orvel": {
    "versions": {
      "5.1": {"fields": {"base_search": "http://elsewhere.example/s.pkg", "base_search_sha256": ")" +
                          hand_written + R"(", "base_files": ")" + own + R"(/packages/base.pkg?v=2",
                         "files": "/packages/a.pkg;)" +
                          own + R"(/packages/b%20c.pkg"}},
      "5.0": {"fields": {"files": "/packages/a.pkg;/packages/missing.pkg", "base_files": "/escape/secret.txt"}}
    },
    "default": {"setup_link": "HTTP://127.0.0.1:)" +
                          std::to_string(port) + R"(/packages/base.pkg",
                "fields": {"msg": "update"}}}}})");
  ServerProcess server(HttpArguments(std::to_string(port)), Log());
  ASSERT_EQ(server.Base(), own) << server.FirstLine();
  const std::string url = server.Base() + kSetupPath;

  Envelope read = PostSetupRequest(url, "orvel", "5.1");
  ASSERT_EQ(read.status, 1) << read.payload;
  EXPECT_EQ(KeyOf(read.payload, "base_files_sha256"), Sha256Sum(base));
  EXPECT_EQ(KeyOf(read.payload, "files_sha256"), Sha256Sum(a) + ";" + Sha256Sum(b));
  // Elsewhere: the hand-written hash, in lower case.
  std::string lower = hand_written;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(KeyOf(read.payload, "base_search_sha256"), lower);

  // A file replaced by another (a new file renamed over it), and one rewritten in place with another length.
  const std::string first_a = Sha256Sum(a);
  WriteFile(Root() / "packages" / "a.new", "second a");
  fs::rename(Root() / "packages" / "a.new", a);
  WriteFile(b, "b bytes, longer");
  read = PostSetupRequest(url, "orvel", "5.1");
  EXPECT_NE(Sha256Sum(a), first_a);
  EXPECT_EQ(KeyOf(read.payload, "files_sha256"), Sha256Sum(a) + ";" + Sha256Sum(b));

  // A file that is missing or refused (behind a link) gets no hash; nor does a list with such a file in it.
  read = PostSetupRequest(url, "orvel", "5.0");
  EXPECT_EQ(KeyOf(read.payload, "files_sha256"), std::nullopt) << read.payload;
  EXPECT_EQ(KeyOf(read.payload, "base_files_sha256"), std::nullopt);
  // The setup program's own download, named with the scheme in capitals.
  read = PostSetupRequest(url, "orvel", "9.9");
  EXPECT_EQ(KeyOf(read.payload, "setup_sha256"), Sha256Sum(base));

  // Each URL that cannot be hashed is reported once, however often it is asked for.
  PostSetupRequest(url, "orvel", "5.0");
  EXPECT_EQ(server.StopWith(SIGTERM), 0);
  const std::string log = ReadAll(Log());
  for (const char* reported : {"no hash for /packages/missing.pkg", "no hash for /escape/secret.txt",
                               "no hash for http://elsewhere.example/s.pkg"}) {
    SCOPED_TRACE(reported);
    const std::size_t first = log.find(reported);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(reported, first + 1), std::string::npos) << log;
  }
}

// Cuts the served file down to a few bytes when the first body bytes arrive, while the server is still reading
// it: what the socket buffers hold in flight (at most some tens of megabytes) is less than the file.
class ShrinkFileOnFirstBytes : public IXProgressSink {
 public:
  explicit ShrinkFileOnFirstBytes(fs::path path) : path_(std::move(path)) {}
  void Report(std::int32_t) override {
    if (shrunk_) return;
    fs::resize_file(path_, 1000);
    shrunk_ = true;
  }

 private:
  fs::path path_;
  bool shrunk_ = false;
};

TEST_F(SetupServerTest, AFileThatShrinksWhileSentCutsTheConnection) {
  const fs::path big = Root() / "packages" / "big.pkg";
  constexpr std::size_t kBigBytes = 64u << 20;
  WriteFile(big, std::string(kBigBytes, 'k'));
  ServerProcess server(HttpArguments(), Log());
  ASSERT_FALSE(server.Base().empty()) << server.FirstLine();

  // The client sees a body shorter than its Content-Length: a failed transfer, never a short complete one.
  ShrinkFileOnFirstBytes shrink(big);
  EXPECT_EQ(TNxHTTP::GetStream(server.Base() + "/packages/big.pkg", &shrink), nullptr);
  EXPECT_EQ(server.StopWith(SIGTERM), 0);
  // The log counts what went out.
  const std::vector<std::string> lines = testing::ReadLines(Log());
  ASSERT_EQ(lines.size(), 1u) << ReadAll(Log());
  const std::string logged = " GET /packages/big.pkg 200 ";
  const std::size_t at = lines[0].find(logged);
  ASSERT_NE(at, std::string::npos) << lines[0];
  EXPECT_LT(std::stoull(lines[0].substr(at + logged.size())), kBigBytes);
}

TEST_F(SetupServerTest, AConfigurationThatCannotBeAnsweredIsRefusedAtStart) {
  struct Case {
    const char* name;
    std::string json;
    const char* message;  // a fragment of the complaint
  };
  // A default answer with `fields`, and a well-formed hash (upper-case digits are accepted).
  const auto Fields = [](const std::string& fields) {
    return R"({"apps": {"a": {"default": {"fields": {)" + fields + "}}}}}";
  };
  const std::string hash = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  const Case cases[] = {
      {"format 1 beyond two radix-25 digits", R"({"apps": {"a": {"default": {"format": 1,
         "fields": {"msg": "\u0416"}}}}})",
       "apps.a.default: format 1"},
      {"a tag inside a value", R"({"apps": {"a": {"default": {"fields": {"files": "x</files>"}}}}})",
       "apps.a.default.fields.files"},
      {"a language other than en and hr", R"({"apps": {"a": {"default": {"fields": {"msg": {"de": "x"}}}}}})",
       "apps.a.default.fields.msg.de"},
      {"a status out of range", R"({"apps": {"a": {"default": {"status": 0}}}})", "apps.a.default.status"},
      {"not JSON", "{apps", "not valid JSON"},
      {"a hash of 63 digits", Fields(R"("base_files": "/b.pkg", "base_files_sha256": ")" + hash.substr(1) + "\""),
       "apps.a.default.fields.base_files_sha256: a SHA-256 is 64"},
      {"a hash that is not hexadecimal",
       Fields(R"("base_files": "/b.pkg", "base_files_sha256": ")" + std::string(64, 'g') + "\""),
       "apps.a.default.fields.base_files_sha256: a SHA-256"},
      {"one hash for two files", Fields(R"("files": "/a.pkg;/b.pkg", "files_sha256": ")" + hash + "\""),
       "apps.a.default.fields.files_sha256: 1 hashes for 2 URLs"},
      {"a bad hash in the list",
       Fields(R"("files": "/a.pkg;/b.pkg", "files_sha256": ")" + hash + ";" + hash.substr(4) + "\""),
       "apps.a.default.fields.files_sha256: entry 2"},
      {"a hash without its download", Fields(R"("setup_sha256": ")" + hash + "\""),
       "apps.a.default.fields.setup_sha256: a hash needs its download, \"setup_link\""},
      {"hashes neither auto nor off", R"({"hashes": "always", "apps": {}})", "hashes: must be \"auto\" or \"off\""},
      {"a root URL that is no http URL", R"({"root_urls": ["ftp://files.example"], "apps": {}})",
       "root_urls[0]: must be an http or https URL"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    WriteFile(Config(), test.json);
    ServerProcess server(HttpArguments(), Log());
    EXPECT_EQ(server.FirstLine(), "");
    EXPECT_EQ(server.StopWith(SIGTERM), 1);
    EXPECT_THAT(ReadAll(Log()), HasSubstr(test.message));
  }
}

}  // namespace
}  // namespace kestrom
