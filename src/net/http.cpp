// TNxHTTP over libcurl: one easy handle per request, the body received into memory, the progress rule.
#include "net/http.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/event_log.h"
#include "net/curl_library.h"
#include "net/net_data_filer.h"
#include "net/sha256.h"
#include "platform/file_stream.h"

namespace kestrom {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kReceiveBufferBytes = 512 * 1024;
constexpr std::int64_t kDefaultConnectTimeoutMs = 30'000;
constexpr std::int64_t kDefaultStallTimeoutMs = 60'000;
constexpr long kMaxRedirects = 5;
constexpr const char* kAllowedProtocols = "http,https";
constexpr const char* kSecureProtocols = "https";
constexpr const char* kUserAgent = "Kestrom-Setup/5.1";
constexpr const char* kFormContentType = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8";
constexpr const char* kCaBundleVariable = "KESTROM_CA_BUNDLE";
constexpr const char* kConnectTimeoutVariable = "KESTROM_HTTP_CONNECT_TIMEOUT_MS";
constexpr const char* kStallTimeoutVariable = "KESTROM_HTTP_STALL_TIMEOUT_MS";
// A Content-Length is the server's claim: room is reserved for it up to this bound, and a longer body grows
// the buffer as it arrives.
constexpr std::int64_t kMaxReservation = std::int64_t{1} << 30;

// A positive number of milliseconds from the environment variable `name`, or `fallback`.
std::int64_t MillisecondsFromEnvironment(const char* name, std::int64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  const std::string_view value(text);
  std::int64_t milliseconds = 0;
  const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
  if (error != std::errc() || stop != value.data() + value.size() || milliseconds <= 0) return fallback;
  return milliseconds;
}

// True when `url` starts with the scheme "https" (in any letter case).
bool IsHttpsUrl(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char c = url[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i]) return false;
  }
  return true;
}

// Counts CancelRunningRequests calls; a transfer that sees it change after it started ends.
std::atomic<std::uint64_t> g_cancel_generation{0};

struct XCurlDeleter {
  void operator()(CURL* curl) const { CurlLibrary().easy_cleanup(curl); }
};
struct XCurlListDeleter {
  void operator()(curl_slist* list) const { CurlLibrary().slist_free_all(list); }
};
using XCurlHandle = std::unique_ptr<CURL, XCurlDeleter>;
using XCurlList = std::unique_ptr<curl_slist, XCurlListDeleter>;

// The state of one transfer that libcurl's callbacks share. Callbacks never let an exception into libcurl:
// they keep it in `failure` and stop the transfer; Perform raises it afterwards.
struct XTransfer {
  TNxHTTP* http = nullptr;
  CURL* curl = nullptr;
  std::function<void(std::size_t)> reserve;              // room for the announced body
  std::function<void(const char*, std::size_t)> append;  // body bytes as they arrive
  std::int64_t content_length = -1;  // of the response whose body is arriving; negative when unknown
  std::int64_t received = 0;         // body bytes so far
  bool reserve_pending = false;      // a header block ended; reserve before its first body byte
  std::exception_ptr failure;
  // Stall watch: the byte counts libcurl last reported and when they last moved.
  std::chrono::milliseconds stall_timeout{kDefaultStallTimeoutMs};
  Clock::time_point last_activity = Clock::now();
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
  bool stalled = false;
  // Cancellation: the generation when the transfer started, and whether it ended because that changed.
  std::uint64_t generation = g_cancel_generation.load(std::memory_order_acquire);
  bool cancelled = false;
};

// Header lines of every response (redirects and interim answers included). At the blank line that ends a
// block, the block's Content-Length is what the body that follows will have; blocks after body bytes (trailers)
// change nothing.
std::size_t OnHeaderLine(char* line, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<XTransfer*>(user);
  const std::size_t length = size * count;
  const std::string_view text(line, length);
  if (transfer.received == 0 && (text == "\r\n" || text == "\n")) {
    curl_off_t content_length = -1;
    if (CurlLibrary().easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &content_length) != CURLE_OK) {
      content_length = -1;
    }
    transfer.content_length = content_length;
    transfer.reserve_pending = true;
  }
  return length;
}

std::size_t OnBodyBytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<XTransfer*>(user);
  const std::size_t length = size * count;
  try {
    if (transfer.reserve_pending) {
      transfer.reserve_pending = false;
      if (transfer.content_length > 0) {
        try {
          transfer.reserve(static_cast<std::size_t>(std::min(transfer.content_length, kMaxReservation)));
        } catch (const std::bad_alloc&) {
          // The reservation only saves copies; the body may still fit as it arrives.
        }
      }
    }
    transfer.append(data, length);
    transfer.received += static_cast<std::int64_t>(length);
    transfer.http->ReceiveData(transfer.content_length, transfer.received);
  } catch (...) {
    transfer.failure = std::current_exception();
    return length == 0 ? 1 : 0;  // any count other than `length` ends the transfer with a write error
  }
  return length;
}

// Called by libcurl about once a second while idle and more often while bytes move: ends the transfer when no
// byte moved in either direction for the stall time-out.
int OnTransferInfo(void* user, curl_off_t, curl_off_t down_now, curl_off_t, curl_off_t up_now) {
  auto& transfer = *static_cast<XTransfer*>(user);
  if (g_cancel_generation.load(std::memory_order_acquire) != transfer.generation) {
    transfer.cancelled = true;
    return 1;
  }
  const Clock::time_point now = Clock::now();
  if (down_now != transfer.last_down || up_now != transfer.last_up) {
    transfer.last_down = down_now;
    transfer.last_up = up_now;
    transfer.last_activity = now;
    return 0;
  }
  if (now - transfer.last_activity >= transfer.stall_timeout) {
    transfer.stalled = true;
    return 1;
  }
  return 0;
}

void SetOption(CURL* curl, CURLoption option, long value) { CurlLibrary().easy_setopt(curl, option, value); }

// A new easy handle with the transport policy of TNxHTTP and the callbacks wired to `transfer`.
XCurlHandle NewRequest(const std::string& url, XTransfer& transfer, char* error_text) {
  const XCurlLibrary& api = CurlLibrary();  // loads libcurl at the first request; raises when it cannot
  XCurlHandle curl(api.easy_init());
  if (!curl) throw ENetError("libcurl cannot create a request");
  CURL* handle = curl.get();
  transfer.curl = handle;
  transfer.stall_timeout =
      std::chrono::milliseconds(MillisecondsFromEnvironment(kStallTimeoutVariable, kDefaultStallTimeoutMs));
  const std::int64_t connect_timeout = MillisecondsFromEnvironment(kConnectTimeoutVariable, kDefaultConnectTimeoutMs);

  api.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  api.easy_setopt(handle, CURLOPT_URL, url.c_str());
  api.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  // A request made over https is never redirected to plain http.
  api.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsUrl(url) ? kSecureProtocols : kAllowedProtocols);
  SetOption(handle, CURLOPT_NOSIGNAL, 1L);  // requests run on worker threads
  SetOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
  SetOption(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  SetOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  SetOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* bundle = std::getenv(kCaBundleVariable); bundle != nullptr && *bundle != '\0') {
    // Replaces the default bundle file only; the system's certificate folder stays trusted.
    api.easy_setopt(handle, CURLOPT_CAINFO, bundle);
  }
  api.easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  SetOption(handle, CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(std::min<std::int64_t>(connect_timeout, std::numeric_limits<long>::max())));
  SetOption(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);

  api.easy_setopt(handle, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  api.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  api.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBodyBytes);
  api.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  SetOption(handle, CURLOPT_NOPROGRESS, 0L);
  api.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
  api.easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  return curl;
}

// The error code TXNetDataFiler::Parse records for an answer with status 3.
constexpr std::int32_t kRefusedErrorCode = 1003;

// The event log's line for a finished request: method, URL, HTTP status, body bytes and time.
void LogTransfer(const char* method, const std::string& url, CURL* curl, const XTransfer& transfer, bool completed,
                 Clock::time_point started) {
  if (!EventLogActive()) return;
  long status = 0;
  if (CurlLibrary().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  char timing[32];
  std::snprintf(timing, sizeof timing, "%.2f s", seconds);
  std::string line = std::string(method) + " " + url + ": ";
  line += status > 0 ? "status " + std::to_string(status) : std::string("no response");
  line += ", " + std::to_string(transfer.received) + " bytes";
  if (transfer.content_length >= 0 && transfer.content_length != transfer.received) {
    line += " of " + std::to_string(transfer.content_length);
  }
  line += ", " + std::string(timing);
  if (!completed) line += ", incomplete";
  LogInfo("http", line);
}

// Runs the request; raises what a callback raised, or ENetError for a transfer that did not complete.
void Perform(const char* method, const std::string& url, CURL* curl, XTransfer& transfer, const char* error_text) {
  const Clock::time_point started = Clock::now();
  transfer.last_activity = started;
  const CURLcode result = CurlLibrary().easy_perform(curl);
  LogTransfer(method, url, curl, transfer, result == CURLE_OK && !transfer.failure, started);
  if (transfer.failure) {
    try {
      std::rethrow_exception(transfer.failure);
    } catch (const std::exception& error) {
      LogError("http", std::string(method) + " " + url + ": " + error.what());
      throw;
    }
  }
  if (result == CURLE_OK) return;
  std::string cause;
  if (transfer.cancelled) {
    cause = "cancelled";
  } else if (transfer.stalled) {
    cause = "no data moved for " + std::to_string(transfer.stall_timeout.count()) + " ms";
  } else {
    cause = error_text[0] != '\0' ? error_text : CurlLibrary().easy_strerror(result);
  }
  const std::string message = std::string(method) + " " + url + ": " + cause;
  LogError("http", message + " (curl error " + std::to_string(static_cast<int>(result)) + ")");
  throw ENetError(message);
}

}  // namespace

void TNxHTTP::CancelRunningRequests() { g_cancel_generation.fetch_add(1, std::memory_order_acq_rel); }

namespace {

// `text` form-encoded: every byte but ALPHA, DIGIT and "-._~" as %XX.
std::string FormEncode(CURL* curl, std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw ENetError("form field too long to encode");
  }
  char* encoded = CurlLibrary().easy_escape(curl, text.data(), static_cast<int>(text.size()));
  if (encoded == nullptr) throw ENetError("form field cannot be encoded");
  std::string result(encoded);
  CurlLibrary().free(encoded);
  return result;
}

std::string FormBody(CURL* curl, const std::vector<std::string>& fields) {
  std::string body;
  for (const std::string& line : fields) {
    if (!body.empty()) body.push_back('&');
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      body += FormEncode(curl, line);
      continue;
    }
    body += FormEncode(curl, std::string_view(line).substr(0, equals));
    body.push_back('=');
    body += FormEncode(curl, std::string_view(line).substr(equals + 1));
  }
  return body;
}

}  // namespace

void TNxHTTP::ReceiveData(std::int64_t content_length, std::int64_t bytes_read) {
  if (content_length == 0) return;
  // The default rounding mode rounds halves to even.
  const double value = std::nearbyint(static_cast<double>(bytes_read) / static_cast<double>(content_length) * 1000.0);
  if (value > progress_) {
    progress_ = value >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                  : static_cast<std::int32_t>(value);
  }
  if (sink_ != nullptr) sink_->Report(progress_);
}

namespace {

// Runs a GET through `transfer`. With `expected_sha256` (not empty), the body's SHA-256 is computed as the bytes
// arrive and must be that value: a malformed value fails before anything is fetched, a different digest once
// the body is complete; both as ENetError.
void PerformGet(const std::string& url, XTransfer& transfer, const std::string& expected_sha256) {
  std::optional<XSha256Digest> expected;
  if (!expected_sha256.empty()) {
    expected = ParseSha256Hex(expected_sha256);
    if (!expected) {
      const std::string message = "GET " + url + ": the SHA-256 the answer gives (\"" + expected_sha256 +
                                  "\") is not 64 lower-case hexadecimal digits";
      LogError("http", message);
      throw ENetError(message);
    }
  }
  XSha256 digest;
  if (expected) {
    transfer.append = [&digest, store = std::move(transfer.append)](const char* data, std::size_t length) {
      digest.Update(data, length);
      store(data, length);
    };
  }
  char error_text[CURL_ERROR_SIZE] = {};
  XCurlHandle curl = NewRequest(url, transfer, error_text);
  SetOption(curl.get(), CURLOPT_HTTPGET, 1L);
  Perform("GET", url, curl.get(), transfer, error_text);
  if (!expected) return;
  const XSha256Digest received = digest.Finish();
  if (received != *expected) {
    const std::string message = "GET " + url + ": the body's SHA-256 " + Sha256Hex(received) +
                                " is not the one the answer gives, " + expected_sha256;
    LogError("http", message);
    throw ENetError(message);
  }
}

}  // namespace

void TNxHTTP::Get(const std::string& url, XMemoryStream& body) {
  XTransfer transfer;
  transfer.http = this;
  std::vector<std::uint8_t>& bytes = body.Bytes();
  transfer.reserve = [&bytes](std::size_t length) { bytes.reserve(bytes.size() + length); };
  transfer.append = [&bytes](const char* data, std::size_t length) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), first, first + length);
  };
  PerformGet(url, transfer, expected_sha256_);
}

void TNxHTTP::Get(const std::string& url, XStream& body) {
  XTransfer transfer;
  transfer.http = this;
  transfer.reserve = [](std::size_t) {};
  transfer.append = [&body](const char* data, std::size_t length) {
    const std::int64_t written = body.Write(data, static_cast<std::int64_t>(length));
    if (written != static_cast<std::int64_t>(length)) {
      throw ENetError("the download cannot be stored: " + std::to_string(written) + " of " + std::to_string(length) +
                      " bytes written (the disk is full?)");
    }
  };
  PerformGet(url, transfer, expected_sha256_);
}

void TNxHTTP::Post(const std::string& url, const std::vector<std::string>& fields, TXRawStringStream& body) {
  XTransfer transfer;
  transfer.http = this;
  std::string& bytes = body.Bytes();
  transfer.reserve = [&bytes](std::size_t length) { bytes.reserve(bytes.size() + length); };
  transfer.append = [&bytes](const char* data, std::size_t length) { bytes.append(data, length); };
  char error_text[CURL_ERROR_SIZE] = {};
  XCurlHandle curl = NewRequest(url, transfer, error_text);
  const std::string form = FormBody(curl.get(), fields);
  const XCurlLibrary& api = CurlLibrary();
  XCurlList headers(api.slist_append(nullptr, kFormContentType));
  if (!headers) throw ENetError("libcurl cannot build the request headers");
  api.easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  api.easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  api.easy_setopt(curl.get(), CURLOPT_POSTFIELDS, form.c_str());
  Perform("POST", url, curl.get(), transfer, error_text);
}

std::unique_ptr<XMemoryStream> TNxHTTP::GetStream(const std::string& url, IXProgressSink* sink,
                                                  const std::string& sha256) {
  try {
    auto stream = std::make_unique<XMemoryStream>();
    TNxHTTP http(sink);
    http.ExpectSha256(sha256);
    http.Get(url, *stream);
    return stream;
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<XStream> TNxHTTP::GetFile(const std::string& url, IXProgressSink* sink, const std::string& sha256) {
  std::string error;
  std::unique_ptr<XFileStream> file = XFileStream::CreateUnnamed(std::string(), &error);
  if (!file) {
    LogError("http", "GET " + url + ": " + error);
    return nullptr;
  }
  try {
    TNxHTTP http(sink);
    http.ExpectSha256(sha256);
    http.Get(url, static_cast<XStream&>(*file));
    file->SetPosition(0);
    return file;
  } catch (...) {
    return nullptr;
  }
}

void TNxHTTP::PostData(const std::string& url, const std::vector<std::string>& fields, IXProgressSink* sink,
                       XRef<INxFuture>& future) {
  XRef<INxPromise> promise = XNewPromise();
  future = promise;
  try {
    std::string payload;
    {
      TNxHTTP http(sink);
      XOwned<TXNetDataFiler> filer = XMakeOwned<TXNetDataFiler>();
      http.Post(url, fields, filer->Buffer);
      if (!filer->Parse()) {
        const bool refused = ThreadErrorData().Code == kRefusedErrorCode;
        LogError("http", "POST " + url + ": " +
                             (refused ? std::string("the setup server refused the request (status 3)")
                                      : "the answer (" + std::to_string(filer->Buffer.Bytes().size()) +
                                            " bytes) is not a setup server answer"));
        throw ENetError("DATA");
      }
      payload = std::move(filer->Payload);
    }
    promise->Resolve(std::move(payload));
  } catch (...) {
    // Also after a callback of the resolved promise raised: the future is settled then, and this is ignored.
    promise->Reject("HTTP");
  }
}

}  // namespace kestrom
