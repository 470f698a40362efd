// kestrom-server: a reference setup server that answers the setup request and hands out packages.
//
//   kestrom-server --config FILE --root DIR [--listen 127.0.0.1] [--port N] (--cert CERT --key KEY | --http)
//
// POST /cgi/kestrom/kestrom.php answers the form fields "app" and "ver" from the configuration; GET /PATH
// serves the file PATH below DIR. The first line on standard output is "listening on SCHEME://HOST:PORT"
// (with the port chosen when --port is 0); every request then logs one line on standard error. SIGTERM or
// SIGINT stops the server: exit status 0. Exit status 1: the configuration, the root, the certificate or the
// address cannot be used; bad usage: CLI11's usage status.
#include <sys/socket.h>

#include <httplib.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "envelope.h"
#include "file_body.h"
#include "file_root.h"
#include "server_config.h"

namespace {

using kestrom::setup_server::BuildEnvelope;
using kestrom::setup_server::FitRangesToFile;
using kestrom::setup_server::RefusalEnvelope;
using kestrom::setup_server::TFileBody;
using kestrom::setup_server::TFileRoot;
using kestrom::setup_server::TServedFile;
using kestrom::setup_server::TServeOutcome;
using kestrom::setup_server::TServerConfig;
using kestrom::setup_server::TSetupAnswer;

constexpr int kExitStopped = 0;
constexpr int kExitCannotStart = 1;
constexpr const char* kSetupRequestPath = "/cgi/kestrom/kestrom.php";
constexpr const char* kFileContentType = "application/octet-stream";
constexpr auto kStopPollInterval = std::chrono::milliseconds(50);

// Set by the signal handler, read by the stop watcher.
volatile std::sig_atomic_t stop_requested = 0;

extern "C" void RequestStop(int) { stop_requested = 1; }

std::string PageFor(int status, const char* title) {
  return "<html><body><h1>" + std::to_string(status) + " " + title + "</h1></body></html>\n";
}

// One line per request on standard error: time (UTC), client, method, path, status, body bytes. The body bytes
// of a file are those the connection took (fewer than its Content-Length when the answer was cut off, none for
// HEAD). Request threads call it concurrently; the lock keeps lines whole and guards `streamed_` (and
// std::gmtime's shared result).
class RequestLog {
 public:
  // From now until Forget(response), the body bytes of `response` are counted by `body`. `response` is the
  // handler's, alive until httplib has sent and logged it.
  void Track(const httplib::Response& response, std::shared_ptr<const TFileBody> body) {
    const std::lock_guard<std::mutex> lock(mutex_);
    streamed_[&response] = std::move(body);
  }
  void Forget(const httplib::Response& response) {
    const std::lock_guard<std::mutex> lock(mutex_);
    streamed_.erase(&response);
  }

  void Write(const httplib::Request& request, const httplib::Response& response) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto streamed = streamed_.find(&response);
    const std::uint64_t body_bytes = streamed != streamed_.end() ? streamed->second->Sent() : response.body.size();
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char stamp[32] = "";
    if (const std::tm* utc = std::gmtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", utc);
    std::cerr << stamp << ' ' << request.remote_addr << ':' << request.remote_port << ' ' << request.method << ' '
              << request.path << ' ' << response.status << ' ' << body_bytes << std::endl;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const httplib::Response*, std::shared_ptr<const TFileBody>> streamed_;
};

void AnswerSetupRequest(const TServerConfig& config, const httplib::Request& request, httplib::Response& response) {
  const std::string app = request.get_param_value("app");
  const std::string ver = request.get_param_value("ver");
  const TSetupAnswer* answer = config.Find(app, ver);
  response.set_content(answer != nullptr ? BuildEnvelope(*answer) : RefusalEnvelope(), "text/plain; charset=UTF-8");
}

// Answers a GET from the root. A found file is streamed from the handle opened here: its bytes are read as the
// connection takes them, one TFileBody chunk at a time.
void ServeFile(const TFileRoot& root, RequestLog& log, const httplib::Request& request, httplib::Response& response) {
  TServedFile served = root.Open(request.path);
  switch (served.outcome) {
    case TServeOutcome::kFound: {
      // The handler sees httplib's own request, a mutable object lent as const; its ranges are fitted there,
      // before httplib applies them to the streamed body.
      if (!FitRangesToFile(const_cast<httplib::Request&>(request).ranges, served.size)) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(served.size));
        response.set_content(PageFor(416, "Range Not Satisfiable"), "text/html");
        return;
      }
      if (served.size == 0) {
        response.set_content(std::string(), kFileContentType);
        return;
      }
      auto body = std::make_shared<TFileBody>(std::move(served.file), served.size);
      log.Track(response, body);
      response.set_content_provider(
          body->Size(), kFileContentType,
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
  if (!std::filesystem::is_directory(root_path, root_error)) {
    std::cerr << "kestrom-server: " << root_path << ": not a folder\n";
    return kExitCannotStart;
  }
  const TFileRoot root(root_path);

  std::unique_ptr<httplib::Server> server;
  if (plain_http) {
    server = std::make_unique<httplib::Server>();
  } else {
    server = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    if (!server->is_valid()) {
      std::cerr << "kestrom-server: the certificate " << certificate << " or the key " << key
                << " cannot be used\n";
      return kExitCannotStart;
    }
  }

  RequestLog log;
  server->set_logger([&log](const httplib::Request& request, const httplib::Response& response) {
    log.Write(request, response);
  });
  server->Post(kSetupRequestPath, [&config](const httplib::Request& request, httplib::Response& response) {
    AnswerSetupRequest(*config, request, response);
  });
  server->Get("/.*", [&root, &log](const httplib::Request& request, httplib::Response& response) {
    ServeFile(root, log, request, response);
  });
  server->set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) response.set_content(PageFor(response.status, "Error"), "text/html");
  });

  // An answer is written as two sends (head, body): without TCP_NODELAY the body of an answer on a kept-alive
  // connection waits for the client's delayed acknowledgement (about 40 ms), which caps such a connection at
  // about 25 answers a second.
  server->set_tcp_nodelay(true);
  // A load balancer keeps its connections to the instances: a connection serves up to 100 requests (the library
  // closes it after 5) and is closed after 5 idle seconds.
  server->set_keep_alive_max_count(100);
  // The library listens with a backlog of 5, built into Debian's compiled copy: a burst of new connections
  // (many setup programs starting at once) would see refused or dropped connections. The listening socket is
  // kept here and given the system's largest backlog once it is bound.
  int listening_socket = -1;
  server->set_socket_options([&listening_socket](socket_t socket) {
    httplib::default_socket_options(socket);
    listening_socket = socket;
  });

  // Installed before the first output line, so that whoever reads it may stop the server at once.
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGINT, RequestStop);
  const int bound_port = port == 0 ? server->bind_to_any_port(host) : (server->bind_to_port(host, port) ? port : -1);
  if (bound_port <= 0) {
    std::cerr << "kestrom-server: cannot listen on " << host << ':' << port << '\n';
    return kExitCannotStart;
  }
  // Calling listen again on a listening socket changes only its backlog.
  if (listening_socket >= 0) ::listen(listening_socket, SOMAXCONN);
  std::cout << "listening on " << (plain_http ? "http" : "https") << "://" << host << ':' << bound_port
            << std::endl;

  // The signal handler only sets a flag; this thread turns it into server->stop(), which is not safe to call
  // from a handler and has no effect before the server runs (a signal that came early waits for that).
  std::atomic<bool> serving_ended{false};
  std::thread stop_watcher([&] {
    while (!serving_ended) {
      if (stop_requested != 0 && server->is_running()) {
        server->stop();
        return;
      }
      std::this_thread::sleep_for(kStopPollInterval);
    }
  });
  const bool served = server->listen_after_bind();
  serving_ended = true;
  stop_watcher.join();
  if (!served && stop_requested == 0) {
    std::cerr << "kestrom-server: serving ended with an error\n";
    return kExitCannotStart;
  }
  return kExitStopped;
}
