// Tests of kestrom-server, run as a process on a loopback port: setup answers read back through the client's
// envelope reader, files served from its root only, HTTPS, the request log and a clean stop on SIGTERM.
#include <signal.h>

#include <httplib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/future.h"
#include "core/object.h"
#include "net/http.h"
#include "net/net_data_filer.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/server_process.h"
#include "support/wait.h"

namespace kestrom {
namespace {

using ::testing::HasSubstr;
using testing::ScopedEnvironment;

namespace fs = std::filesystem;

constexpr const char* kServerProgram = KESTROM_SERVER_PROGRAM;
constexpr const char* kSetupPath = "/cgi/kestrom/kestrom.php";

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

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes of every value, a NUL among them, without a repeating period: a served package must arrive exactly as
// stored. It spans several of the server's 256 KiB read chunks and part of one more, so a chunk repeated,
// skipped or cut short shows.
std::string PackageBytes() {
  std::string bytes(3 * 256 * 1024 + 4321, '\0');
  std::uint32_t state = 0x2545F491u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// One kestrom-server process of this build.
class ServerProcess : public testing::ServerProcess {
 public:
  ServerProcess(const std::vector<std::string>& arguments, const fs::path& log)
      : testing::ServerProcess(kServerProgram, arguments, log) {}
};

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

class SetupServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      environment_.Set(name, std::nullopt);
    }
    environment_.Set("KESTROM_CA_BUNDLE", std::nullopt);
    folder_ = fs::temp_directory_path() / "setup_server";
    fs::remove_all(folder_);
    WriteFile(Config(), kConfig);
    WriteFile(Root() / "packages" / "base.pkg", PackageBytes());
    WriteFile(folder_ / "secret.txt", "outside the root");
    fs::create_directory_symlink(folder_, Root() / "escape");
  }

  fs::path Config() const { return folder_ / "server.json"; }
  fs::path Root() const { return folder_ / "root"; }
  fs::path Log() const { return folder_ / "server.log"; }
  std::vector<std::string> HttpArguments() const {
    return {"--config", Config().string(), "--root", Root().string(), "--port", "0", "--http"};
  }

  ScopedEnvironment environment_;
  fs::path folder_;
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
      {"configured version, localized msg", "orvel", "5.1",
       {true, 1, 0,
        "<files>http://h/a.pkg;http://h/b.pkg</files><version>5.2.0.7</version>"
        "<msg><hr>Bok \xC4\x8D\xC5\xBE</hr><en>Hello#13#10there</en></msg>"}},
      {"format 1 decodes to the same keys", "orvel", "5.0",
       {true, 1, 1, "<title><hr>\xC4\x8C" "etvrtak</hr><en>Orvel</en></title><base_files>http://h/b</base_files>"}},
      {"version without an entry: the default", "orvel", "9.9",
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
      {"/packages", 404},                   // a folder is not a file
      {"/../secret.txt", 403},              // dot segments
      {"/packages/%2E%2E/../secret.txt", 403},  // encoded dot segments, decoded by the server
      {"//etc/passwd", 403},                // absolute after the leading slash
      {"/escape/secret.txt", 403},          // a symbolic link leading out of the root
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
    const char* json;
    const char* message;  // a fragment of the complaint
  };
  const Case cases[] = {
      {"format 1 beyond two radix-25 digits", R"({"apps": {"a": {"default": {"format": 1,
         "fields": {"msg": "\u0416"}}}}})", "apps.a.default: format 1"},
      {"a tag inside a value", R"({"apps": {"a": {"default": {"fields": {"files": "x</files>"}}}}})",
       "apps.a.default.fields.files"},
      {"a language other than en and hr", R"({"apps": {"a": {"default": {"fields": {"msg": {"de": "x"}}}}}})",
       "apps.a.default.fields.msg.de"},
      {"a status out of range", R"({"apps": {"a": {"default": {"status": 0}}}})", "apps.a.default.status"},
      {"not JSON", "{apps", "not valid JSON"},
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
