// kestrom-server: a reference setup server that answers the setup request and hands out packages.
//
//   kestrom-server --config FILE --root DIR [--listen 127.0.0.1] [--port N] (--cert CERT --key KEY | --http)
//
// POST /cgi/kestrom/kestrom.php answers the form fields "app" and "ver" from the configuration (its format, and
// the "hashes" option that fills the downloads' SHA-256 keys: server_config.h). GET and HEAD /PATH serve the
// regular file PATH below DIR: opened without following any symbolic link and never outside DIR (file_root.h),
// with one Range, or up to 8 ascending disjoint ranges as multipart/byteranges; other Range headers get the
// whole file (byte_ranges.h). The first line on standard output is "listening on SCHEME://HOST:PORT" (with the
// port chosen when --port is 0); every answered request then logs one line on standard error, its method and
// path escaped (request_log.h), and so does each download URL that "hashes": "auto" cannot hash (once).
//
// Limits for clients on the internet (guarded_server.h, TServerLimits): a request head must arrive whole within
// 10 s (16 KiB at most); only a POST may have a body, of at most 8 KiB within 10 s more, and a larger one is
// answered 413 before any of it is read; a client that takes no byte of an answer for 30 s is dropped; a
// kept-alive connection serves up to 100 requests with at most 5 s between them. Each connection has its own
// thread, up to 512 at once, so that slow clients delay no other.
//
// SIGTERM or SIGINT stops the server: exit status 0. Exit status 1: the configuration, the root, the
// certificate or the address cannot be used; bad usage: CLI11's usage status.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <httplib.h>

#include "byte_ranges.h"
#include "connection.h"
#include "download_hashes.h"
#include "envelope.h"
#include "file_body.h"
#include "file_root.h"
#include "guarded_server.h"
#include "request_log.h"
#include "server_config.h"

namespace {

using kestrom::setup_server::BuildEnvelope;
using kestrom::setup_server::MakeTlsContext;
using kestrom::setup_server::PartialAnswer;
using kestrom::setup_server::PlanRanges;
using kestrom::setup_server::RefusalEnvelope;
using kestrom::setup_server::RequestLog;
using kestrom::setup_server::TBodyPiece;
using kestrom::setup_server::TDownloadHasher;
using kestrom::setup_server::TFileBody;
using kestrom::setup_server::TFileRoot;
using kestrom::setup_server::TGuardedServer;
using kestrom::setup_server::TPartialAnswer;
using kestrom::setup_server::TRangeKind;
using kestrom::setup_server::TRangePlan;
using kestrom::setup_server::TServedFile;
using kestrom::setup_server::TServeOutcome;
using kestrom::setup_server::TServerConfig;
using kestrom::setup_server::TServerOrigin;
using kestrom::setup_server::TSetupAnswer;
using kestrom::setup_server::TTlsContext;

constexpr int kExitStopped = 0;
constexpr int kExitCannotStart = 1;
constexpr const char* kSetupRequestPath = "/cgi/kestrom/kestrom.php";
constexpr const char* kFileContentType = "application/octet-stream";

// The server the signal handler stops; set before the handlers are installed, never changed after.
TGuardedServer* stopping_server = nullptr;

extern "C" void RequestStop(int) {
  if (stopping_server != nullptr) stopping_server->Stop();  // async-signal-safe
}

std::string PageFor(int status, const char* title) {
  return "<html><body><h1>" + std::to_string(status) + " " + title + "</h1></body></html>\n";
}

// A multipart boundary that no file is likely to hold.
std::string NewBoundary() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  constexpr char kDigits[] = "0123456789abcdef";
  std::string boundary = "kestrom-";
  for (int i = 0; i < 32; ++i) boundary += kDigits[random() & 0xF];
  return boundary;
}

// `hasher` is null unless the configuration has "hashes": "auto".
void AnswerSetupRequest(const TServerConfig& config, TDownloadHasher* hasher, const httplib::Request& request,
                        httplib::Response& response) {
  const std::string app = request.get_param_value("app");
  const std::string ver = request.get_param_value("ver");
  const TSetupAnswer* answer = config.Find(app, ver);
  std::string body = RefusalEnvelope();
  if (answer != nullptr && hasher != nullptr && answer->status == 1) {
    body = BuildEnvelope(hasher->Complete(*answer));
  } else if (answer != nullptr) {
    body = BuildEnvelope(*answer);
  }
  response.set_content(body, "text/plain; charset=UTF-8");
}

// Answers a GET or HEAD from the root. A found file is streamed from the descriptor opened here: its bytes are
// read as the connection takes them, one TFileBody chunk at a time.
void ServeFile(const TFileRoot& root, RequestLog& log, const httplib::Request& request, httplib::Response& response) {
  TServedFile served = root.Open(request.path);
  switch (served.outcome) {
    case TServeOutcome::kFound: {
      // httplib would apply the request's ranges to the streamed body itself, and writes a total of 0 into the
      // Content-Range of each multipart part; the ranges are answered here instead, and cleared in httplib's own
      // request (a mutable object lent to the handler as const).
      httplib::Ranges& ranges = const_cast<httplib::Request&>(request).ranges;
      const TRangePlan plan = PlanRanges(ranges, served.size);
      ranges.clear();
      if (plan.kind == TRangeKind::kUnsatisfiable) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(served.size));
        response.set_content(PageFor(416, "Range Not Satisfiable"), "text/html");
        return;
      }
      std::vector<TBodyPiece> pieces;
      std::string content_type = kFileContentType;
      if (plan.kind == TRangeKind::kPartial) {
        TPartialAnswer partial = PartialAnswer(plan.ranges, served.size, kFileContentType, NewBoundary());
        response.status = 206;
        if (!partial.content_range.empty()) response.set_header("Content-Range", partial.content_range);
        pieces = std::move(partial.pieces);
        content_type = partial.content_type;
      } else {
        response.status = 200;
        if (served.size == 0) {
          response.set_content(std::string(), kFileContentType);
          return;
        }
        pieces.push_back({std::string(), 0, served.size});
      }
      auto body = std::make_shared<TFileBody>(std::move(served.file), std::move(pieces));
      log.Track(response, body);
      response.set_content_provider(
          body->Size(), content_type.c_str(),
          [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return body->Provide(offset, length, sink);
          },
          [&log, &response](bool) { log.Forget(response); });  // as httplib destroys the response
      return;
    }
    case TServeOutcome::kRefused:
      response.status = 403;
      response.set_content(PageFor(403, "Forbidden"), "text/html");
      return;
    case TServeOutcome::kMissing:
      response.status = 404;
      response.set_content(PageFor(404, "Not Found"), "text/html");
      return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kestrom-server: answers the setup request and serves install packages"};
  std::string config_path;
  std::string root_path;
  std::string host = "127.0.0.1";
  int port = 0;
  std::string certificate;
  std::string key;
  bool plain_http = false;
  app.add_option("--config", config_path, "JSON file with the answers per application and version")->required();
  app.add_option("--root", root_path, "folder whose files GET serves")->required();
  app.add_option("--listen", host, "address to listen on")->capture_default_str();
  app.add_option("--port", port, "port (0: any free port)")->check(CLI::Range(0, 65535))->capture_default_str();
  CLI::Option* certificate_option = app.add_option("--cert", certificate, "PEM certificate (HTTPS)");
  CLI::Option* key_option = app.add_option("--key", key, "PEM private key (HTTPS)");
  CLI::Option* http_option = app.add_flag("--http", plain_http, "serve plain HTTP instead of HTTPS");
  certificate_option->needs(key_option);
  key_option->needs(certificate_option);
  http_option->excludes(certificate_option)->excludes(key_option);
  try {
    app.parse(argc, argv);
    if (!plain_http && certificate.empty()) throw CLI::RequiredError("--cert and --key, or --http,");
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }

  std::string error;
  const std::optional<TServerConfig> config = TServerConfig::Load(config_path, error);
  if (!config) {
    std::cerr << "kestrom-server: " << error << '\n';
    return kExitCannotStart;
  }
  std::error_code root_error;
  const TFileRoot root(root_path);
  if (!std::filesystem::is_directory(root_path, root_error) || !root.IsOpen()) {
    std::cerr << "kestrom-server: " << root_path << ": not a folder that can be read\n";
    return kExitCannotStart;
  }
  TTlsContext tls;
  if (!plain_http) {
    tls = MakeTlsContext(certificate, key);
    if (!tls) {
      std::cerr << "kestrom-server: the certificate " << certificate << " or the key " << key << " cannot be used\n";
      return kExitCannotStart;
    }
  }

  TGuardedServer server(tls.get());
  RequestLog log;
  std::unique_ptr<TDownloadHasher> hasher;
  server.set_logger(
      [&log](const httplib::Request& request, const httplib::Response& response) { log.Write(request, response); });
  server.Post(kSetupRequestPath, [&config, &hasher](const httplib::Request& request, httplib::Response& response) {
    AnswerSetupRequest(*config, hasher.get(), request, response);
  });
  server.Get("/.*", [&root, &log](const httplib::Request& request, httplib::Response& response) {
    ServeFile(root, log, request, response);
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) response.set_content(PageFor(response.status, "Error"), "text/html");
  });

  // Installed before the first output line, so that whoever reads it may stop the server at once; a signal
  // that comes before Serve makes it return at once.
  stopping_server = &server;
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGINT, RequestStop);
  std::signal(SIGPIPE, SIG_IGN);  // a TLS write to a closed connection fails instead
  const int bound_port = server.Bind(host, port, error);
  if (bound_port <= 0) {
    std::cerr << "kestrom-server: cannot listen on " << host << ':' << port << ": " << error << '\n';
    return kExitCannotStart;
  }
  const std::string scheme = plain_http ? "http" : "https";
  if (config->AutoHashes()) {
    // Hashed once at the start, so that the first requests find them and each URL that cannot be hashed is
    // reported at once.
    hasher = std::make_unique<TDownloadHasher>(root, TServerOrigin{scheme, host, bound_port, config->RootUrls()}, log);
    for (const TSetupAnswer* answer : config->Answers()) hasher->Complete(*answer);
  }
  std::cout << "listening on " << scheme << "://" << host << ':' << bound_port << std::endl;

  if (!server.Serve()) {
    std::cerr << "kestrom-server: serving ended with an error\n";
    return kExitCannotStart;
  }
  return kExitStopped;
}
