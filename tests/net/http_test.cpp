// Tests of TNxHTTP against loopback servers: bodies whatever their status, transport faults, the progress
// rule, form encoding of POST fields, the envelope outcome of PostData, and TLS verification.
#include "net/http.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.h"
#include "net/local_servers.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"

namespace kestrom {
namespace {

using testing::ClosedPort;
using ::testing::HasSubstr;
using testing::LocalServer;
using testing::RawEnding;
using testing::RawServer;
using testing::ScopedEnvironment;

class RecordingSink : public IXProgressSink {
 public:
  // Every per-mille value is kept in arrival order, so tests can compare the exact sequence.
  void Report(std::int32_t per_mille) override { reports.push_back(per_mille); }
  std::vector<std::int32_t> reports;
};

std::string Text(const XMemoryStream& stream) { return std::string(stream.Bytes().begin(), stream.Bytes().end()); }

// A body large enough to arrive in several pieces, with a pattern that shows a lost or repeated piece.
std::string LargeBody() {
  // 3 * 1024 * 1024 + 17 = 3145745 bytes; the extra 17 make the length no multiple of 4096 or
  // 65536.
  std::string body(3 * 1024 * 1024 + 17, '\0');
  // The i / 4096 term shifts the pattern once per 4096-byte block: byte 0 is 0 but byte 4096 is
  // (28672 + 1) & 0xFF = 1, so a block repeated or put in the wrong place changes the content.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
  return body;
}

// Serves both as a 404 body and as an answer that is no envelope in the PostData cases.
constexpr const char* kNotFoundPage = "<html><body><h1>404 Not Found</h1></body></html>";

// Every test talks to loopback servers directly, whatever proxy the environment names.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      environment_.Set(name, std::nullopt);
    }
    environment_.Set("KESTROM_CA_BUNDLE", std::nullopt);
    environment_.Set("KESTROM_HTTP_STALL_TIMEOUT_MS", std::nullopt);
  }

  ScopedEnvironment environment_;
};

TEST_F(HttpTest, GetStreamAnswersTheBodyWhateverTheStatus) {
  const std::string large = LargeBody();
  LocalServer server;
  server.Server().Get("/package", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(large, "application/octet-stream");
  });
  server.Server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content(kNotFoundPage, "text/html");
  });
  server.Server().Get("/moved",
                      [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/package"); });
  server.Start();

  struct Case {
    const char* path;
    std::string body;
  };
  // "/moved" expects the large body, so GetStream must follow the redirect to "/package";
  // "/missing" shows a 404 body is answered, not treated as a failure.
  for (const Case& test : {Case{"/package", large}, Case{"/missing", kNotFoundPage}, Case{"/moved", large}}) {
    SCOPED_TRACE(test.path);
    const std::unique_ptr<XMemoryStream> stream = TNxHTTP::GetStream(server.Url(test.path), nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Text(*stream), test.body);
    // Received into room reserved once from Content-Length: no growth, no spare.
    EXPECT_EQ(stream->Bytes().capacity(), test.body.size());
  }
}

std::string ReadAll(XStream& stream) {
  // The string is sized from Size(), the stream is rewound, and the string is trimmed to what Read
  // returned, so a short read shows as a shorter text.
  std::string text(static_cast<std::size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  text.resize(static_cast<std::size_t>(stream.Read(text.data(), static_cast<std::int64_t>(text.size()))));
  return text;
}

std::size_t EntriesIn(const std::filesystem::path& folder) {
  // Counted before and after a download to show no named file appeared in the folder.
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Packages go to an unnamed temporary file: the body arrives whole, the temporary folder shows no name for it
// at any time, and a file that cannot grow (a full disk; here a file size limit) ends the transfer at once.
TEST_F(HttpTest, GetFileReceivesIntoAnUnnamedTemporaryFile) {
  const std::string large = LargeBody();
  LocalServer server;
  server.Server().Get("/package", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(large, "application/octet-stream");
  });
  server.Start();
  const std::filesystem::path temporary(std::getenv("TMPDIR"));
  const std::size_t before = EntriesIn(temporary);

  RecordingSink sink;
  std::unique_ptr<XStream> file = TNxHTTP::GetFile(server.Url("/package"), &sink);
  ASSERT_NE(file, nullptr);
  // The file comes back rewound, ready to read from its start.
  EXPECT_EQ(file->Position(), 0);
  // Checked while the file is still open, so no name exists for it even while in use.
  EXPECT_EQ(EntriesIn(temporary), before);
  EXPECT_EQ(ReadAll(*file), large);
  EXPECT_EQ(sink.reports.back(), 1000);

  // The process may write files of at most 64 KiB meanwhile; SIGXFSZ is ignored so the write fails instead.
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // SIGXFSZ's default action ends the process when a write passes the limit; ignored, the write
  // fails instead and GetFile must handle that failure.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // 64 KiB is far below the 3 MiB body, so the write fails early in the transfer.
  small.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const std::unique_ptr<XStream> refused = TNxHTTP::GetFile(server.Url("/package"), nullptr);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(refused, nullptr);
  // The failed transfer leaves no entry behind in the temporary folder either.
  EXPECT_EQ(EntriesIn(temporary), before);

  // The transport's failures are GetStream's.
  ClosedPort closed;
  EXPECT_EQ(TNxHTTP::GetFile(closed.Url("/"), nullptr), nullptr);
}

TEST_F(HttpTest, TransportFaultsFailTheRequest) {
  // A 300 ms stall limit keeps the two stalled cases short; their messages quote it.
  environment_.Set("KESTROM_HTTP_STALL_TIMEOUT_MS", "300");
  // The head promises 1000 bytes, but each raw server sends only 100 of them.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
  const std::string part(100, 'x');
  RawServer cut_short(head + part, RawEnding::kClose);
  RawServer reset(head + part, RawEnding::kReset);
  RawServer stalled(head + part, RawEnding::kStall);
  // This server reads the request head, sends nothing and waits, so no data ever moves.
  RawServer silent("", RawEnding::kStall);
  ClosedPort closed;

  struct Case {
    const char* name;
    std::string url;
    const char* cause;  // a fragment of the failure's message
  };
  const Case cases[] = {
      {"body cut short", cut_short.Url("/"), "remaining to read"},
      {"connection reset mid-body", reset.Url("/"), "reset"},
      {"stalled mid-body", stalled.Url("/"), "no data moved for 300 ms"},
      {"no answer at all", silent.Url("/"), "no data moved for 300 ms"},
      {"connection refused", closed.Url("/"), "connect"},
      {"a scheme other than http and https", "file:///etc/hostname", "file"},
      {"not a URL", "::", "URL"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TNxHTTP http;
    XMemoryStream body;
    try {
      // Get reports failures by throwing ENetError; any other exception type escapes the loop and
      // fails the test.
      http.Get(test.url, body);
      ADD_FAILURE() << "the request succeeded";
    } catch (const ENetError& error) {
      EXPECT_THAT(error.Message(), HasSubstr(test.cause));
    }
  }
  // GetStream answers none for a failure.
  EXPECT_EQ(TNxHTTP::GetStream(closed.Url("/"), nullptr), nullptr);
}

TEST_F(HttpTest, CancellingEndsTheRunningRequestsOnly) {
  // Without the cancellation the request would end only after a minute, as stalled.
  environment_.Set("KESTROM_HTTP_STALL_TIMEOUT_MS", "60000");
  RawServer stalled("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'), RawEnding::kStall);

  // Cancels once the first body bytes have arrived: the request is running by then.
  class CancellingSink : public IXProgressSink {
   public:
    void Report(std::int32_t) override {
      // Only the first report cancels; later reports in the same request do nothing.
      if (!cancelled_) TNxHTTP::CancelRunningRequests();
      cancelled_ = true;
    }

   private:
    bool cancelled_ = false;
  };
  CancellingSink sink;
  TNxHTTP http(&sink);
  XMemoryStream body;
  try {
    http.Get(stalled.Url("/"), body);
    ADD_FAILURE() << "the request succeeded";
  } catch (const ENetError& error) {
    // The message names the cancellation, not the 60-second stall limit, which proves the
    // cancellation ended the request.
    EXPECT_THAT(error.Message(), HasSubstr("cancelled"));
  }
  // A request started after the cancellation runs normally.
  LocalServer server;
  server.Server().Get("/after", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("after", "text/plain");
  });
  server.Start();
  // A request started after the cancellation succeeds, so the cancellation reaches only requests
  // already running.
  const std::unique_ptr<XMemoryStream> after = TNxHTTP::GetStream(server.Url("/after"), nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(Text(*after), "after");
}

TEST_F(HttpTest, ProgressRuleStartsAtTenNeverDecreasesAndSkipsLengthZero) {
  struct Arrival {
    std::int64_t content_length;
    std::int64_t bytes_read;
  };
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<std::int32_t> reports;
  };
  // Worked numbers: 3 of 1000 bytes is 3 per mille, raised to 10; 25 of 2000 is 12.5, rounded to
  // 12, and 27 of 2000 is 13.5, rounded to 14; 400 after 600 repeats 600.
  const Case cases[] = {
      {"length 0 reports nothing", {{0, 0}, {0, 500}}, {}},
      {"unknown length repeats the current progress", {{-1, 100}, {-1, 5000}}, {10, 10}},
      {"below 10 per mille reports 10", {{1000, 3}, {1000, 500}, {1000, 1000}}, {10, 500, 1000}},
      {"a smaller value keeps the larger progress", {{1000, 600}, {1000, 400}}, {600, 600}},
      {"halves round to even", {{2000, 25}, {2000, 27}}, {12, 14}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    RecordingSink sink;
    TNxHTTP http(&sink);
    // ReceiveData is fed directly, with no network, so each case controls every length and byte
    // count.
    for (const Arrival& arrival : test.arrivals) http.ReceiveData(arrival.content_length, arrival.bytes_read);
    EXPECT_EQ(sink.reports, test.reports);
  }
}

TEST_F(HttpTest, TransfersReportProgressByTheRule) {
  const std::string large = LargeBody();
  LocalServer server;
  server.Server().Get("/known", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(large, "application/octet-stream");
  });
  server.Server().Get("/unknown", [&](const httplib::Request&, httplib::Response& response) {
    // Chunked content carries no Content-Length, so the client sees an unknown length.
    const auto provider = [&](std::size_t offset, httplib::DataSink& sink) {
      // 65536-byte pieces; the last one is 3145745 - 48 * 65536 = 17 bytes, after which the stream
      // is marked done.
      const std::size_t piece = std::min<std::size_t>(65536, large.size() - offset);
      sink.write(large.data() + offset, piece);
      if (offset + piece == large.size()) sink.done();
      return true;
    };
    response.set_chunked_content_provider("application/octet-stream", provider);
  });
  server.Server().Get(
      "/empty", [](const httplib::Request&, httplib::Response& response) { response.set_content("", "text/plain"); });
  server.Start();

  {
    SCOPED_TRACE("known length");
    RecordingSink sink;
    ASSERT_NE(TNxHTTP::GetStream(server.Url("/known"), &sink), nullptr);
    ASSERT_FALSE(sink.reports.empty());
    EXPECT_GE(sink.reports.front(), 10);
    // Reports start at 10 or more, never decrease, and end at 1000 once the whole known length has
    // arrived.
    EXPECT_TRUE(std::is_sorted(sink.reports.begin(), sink.reports.end()));
    EXPECT_EQ(sink.reports.back(), 1000);
  }
  {
    SCOPED_TRACE("unknown length");
    RecordingSink sink;
    const std::unique_ptr<XMemoryStream> stream = TNxHTTP::GetStream(server.Url("/unknown"), &sink);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Text(*stream), large);
    ASSERT_FALSE(sink.reports.empty());
    // With an unknown length, every report repeats the starting 10.
    EXPECT_THAT(sink.reports, ::testing::Each(10));
  }
  {
    SCOPED_TRACE("length 0");
    RecordingSink sink;
    const std::unique_ptr<XMemoryStream> stream = TNxHTTP::GetStream(server.Url("/empty"), &sink);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Size(), 0);
    EXPECT_TRUE(sink.reports.empty());
  }
}

TEST_F(HttpTest, PostDataSendsFormEncodedFields) {
  std::string received_body;
  std::string received_type;
  httplib::Params received_params;
  LocalServer server;
  server.Server().Post("/cgi", [&](const httplib::Request& request, httplib::Response& response) {
    received_body = request.body;
    received_type = request.get_header_value("Content-Type");
    received_params = request.params;
    response.set_content("<cgi_status><code>1</code></cgi_status><cgi_data>ok</cgi_data>", "text/plain");
  });
  server.Start();

  // The fields test the encoding: a space and "&" and "=" inside a value, non-ASCII bytes, "%" and
  // "+", an empty value and a field without "=".
  const std::vector<std::string> fields = {"app=orvel", "ver=5.1", "a b=x&y=z", "\xC5\xBE=100%+", "empty=", "flag"};
  XRef<INxFuture> future;
  TNxHTTP::PostData(server.Url("/cgi"), fields, nullptr, future);
  ASSERT_TRUE(future);
  ASSERT_TRUE(future->Result().Succeeded());
  EXPECT_EQ(future->Result().ValueAs<std::string>(), "ok");

  EXPECT_EQ(received_type, "application/x-www-form-urlencoded; charset=UTF-8");
  // The first "=" of each field splits name from value; the rest is percent-encoded: space as %20,
  // "&" as %26, "=" as %3D, "%" as %25, "+" as %2B and each UTF-8 byte on its own, while "flag"
  // stays without "=".
  EXPECT_EQ(received_body, "app=orvel&ver=5.1&a%20b=x%26y%3Dz&%C5%BE=100%25%2B&empty=&flag");
  // What a form decoder on the server gets back: the names and values as they were.
  const std::multimap<std::string, std::string> expected = {{"app", "orvel"},      {"ver", "5.1"}, {"a b", "x&y=z"},
                                                            {"\xC5\xBE", "100%+"}, {"empty", ""},  {"flag", ""}};
  // A multimap, since form parameters may repeat a name.
  EXPECT_EQ(received_params, expected);
}

TEST_F(HttpTest, PostDataSettlesFromTheEnvelope) {
  struct Case {
    const char* name;
    int status;  // HTTP status of the answer
    std::string body;
    std::optional<std::string> payload;  // resolved with; nothing: rejected with "HTTP"
    std::int32_t recorded_code;          // the thread's error record afterwards (kUntouched: as it was)
  };
  // Set before each request, so the checks can tell whether PostData wrote the thread's error
  // record.
  constexpr std::int32_t kUntouched = 4242;
  // The envelope decides, not the HTTP status: code 1 resolves with the cgi_data content even from
  // a 500 page, code 2 resolves empty and records -1, code 3 records 1003, and code 0, a body
  // without an envelope and a 404 page record 44.
  const std::vector<Case> cases = {
      {"status 1", 200, "<cgi_status><code>1</code><format>0</format></cgi_status><cgi_data><a>x</a></cgi_data>",
       "<a>x</a>", kUntouched},
      {"status 2", 200, "<cgi_status><code>2</code></cgi_status><cgi_data>ignored</cgi_data>", "", -1},
      {"status 3", 200, "<cgi_status><code>3</code></cgi_status>", std::nullopt, 1003},
      {"status 0", 200, "<cgi_status><code>0</code></cgi_status>", std::nullopt, 44},
      {"not an envelope", 200, "Service temporarily unavailable", std::nullopt, 44},
      {"an error page", 500, "<cgi_status><code>1</code></cgi_status><cgi_data>p</cgi_data>", "p", kUntouched},
      {"a 404 page", 404, kNotFoundPage, std::nullopt, 44},
  };
  LocalServer server;
  // The path carries the case index, so one handler answers every case; matches[1] holds its
  // digits.
  server.Server().Post(R"(/envelope/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
    const Case& answer = cases.at(std::stoul(request.matches[1].str()));
    response.status = answer.status;
    response.set_content(answer.body, "text/plain");
  });
  server.Start();

  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& test = cases[index];
    SCOPED_TRACE(test.name);
    ThreadErrorData().SetError(kUntouched);
    XRef<INxFuture> future;
    TNxHTTP::PostData(server.Url("/envelope/" + std::to_string(index)), {"app=orvel"}, nullptr, future);
    ASSERT_TRUE(future);
    const TNxFutureResult result = future->Result();
    if (test.payload) {
      ASSERT_TRUE(result.Succeeded());
      EXPECT_EQ(result.ValueAs<std::string>(), *test.payload);
    } else {
      ASSERT_TRUE(result.Failed());
      EXPECT_EQ(result.GetError(), "HTTP");
    }
    EXPECT_EQ(ThreadErrorData().Code, test.recorded_code);
  }
  // Cleared so the record set here does not reach later tests.
  ThreadErrorData().Clear();
}

TEST_F(HttpTest, PostDataRejectsATransportFailure) {
  ClosedPort closed;
  XRef<INxFuture> future;
  TNxHTTP::PostData(closed.Url("/cgi"), {"app=orvel"}, nullptr, future);
  ASSERT_TRUE(future);
  ASSERT_TRUE(future->Result().Failed());
  // A transport failure is rejected with the same "HTTP" error as a bad envelope.
  EXPECT_EQ(future->Result().GetError(), "HTTP");
}

// A self-signed certificate for 127.0.0.1, valid for a day, made in the sandbox's temporary folder.
struct ThrowawayCertificate {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

std::optional<ThrowawayCertificate> MakeThrowawayCertificate() {
  // std::filesystem::temp_directory_path reads TMPDIR on POSIX, so this is the same folder the
  // other tests use.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tls";
  std::filesystem::create_directories(folder);
  ThrowawayCertificate made{folder / "cert.pem", folder / "key.pem"};
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
      "-days 1 -keyout '" +
      made.key.string() + "' -out '" + made.certificate.string() + "' 2>&1";
  if (testing::RunShell(command).status != 0) return std::nullopt;
  return made;
}

TEST_F(HttpTest, HttpsTrustsTheExtraBundleAndStaysSecure) {
  LocalServer plain;
  plain.Server().Get("/package", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("plain bytes", "application/octet-stream");
  });
  plain.Start();
  const std::optional<ThrowawayCertificate> tls = MakeThrowawayCertificate();
  ASSERT_TRUE(tls) << "openssl could not make a certificate";
  auto tls_server = std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str());
  // is_valid fails when the certificate or key could not be loaded.
  ASSERT_TRUE(tls_server->is_valid());
  LocalServer server(std::move(tls_server), "https");
  server.Server().Get("/package", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secret bytes", "application/octet-stream");
  });
  server.Server().Get("/downgrade", [&](const httplib::Request&, httplib::Response& response) {
    // Redirects from the TLS server to the plain server, an https to http step.
    response.set_redirect(plain.Url("/package"));
  });
  server.Start();

  {
    SCOPED_TRACE("without the bundle: refused");
    // The default trust store lacks the self-signed certificate, so the request is refused.
    EXPECT_EQ(TNxHTTP::GetStream(server.Url("/package"), nullptr), nullptr);
    TNxHTTP http;
    XMemoryStream body;
    try {
      http.Get(server.Url("/package"), body);
      ADD_FAILURE() << "an unknown certificate was accepted";
    } catch (const ENetError& error) {
      EXPECT_THAT(error.Message(), HasSubstr("certificate"));
    }
  }
  {
    SCOPED_TRACE("with the bundle: trusted");
    // The certificate itself serves as the extra trusted bundle.
    environment_.Set("KESTROM_CA_BUNDLE", tls->certificate.string());
    const std::unique_ptr<XMemoryStream> stream = TNxHTTP::GetStream(server.Url("/package"), nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Text(*stream), "secret bytes");
    // Even with the certificate trusted, following the redirect to plain http is refused, so
    // GetStream answers null.
    EXPECT_EQ(TNxHTTP::GetStream(server.Url("/downgrade"), nullptr), nullptr) << "followed https to http";
  }
}

}  // namespace
}  // namespace kestrom
