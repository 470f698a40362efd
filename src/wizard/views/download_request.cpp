// TXInstallDownloadFrm: the setup request to the server and the decision taken from its answer.
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/event_log.h"
#include "core/future.h"
#include "core/message_dialog.h"
#include "core/service_manager.h"
#include "install/model/install_state.h"
#include "lang/utf8_text.h"
#include "net/http.h"
#include "net/params_service.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/views/download_frame.h"
#include "wizard/views/download_internal.h"

namespace kestrom {

namespace {

using download_internal::XForwardingSink;

// The setup request's share of the run.
constexpr std::uint32_t kRequestShare = 10;

// The form fields of the setup request, written by the program's parameter service.
std::vector<std::string> SetupRequestFields(const std::string& app, const std::string& version) {
  std::vector<std::string> fields;
  // The service is looked up on every call; RequestSetup calls this inside its worker task, so a
  // missing service throws on the worker, not on the main thread.
  auto* service = ServiceManager().FindServiceAs<IXHTTPParamsService>();
  if (service == nullptr) throw EInvalidOperation("the HTTP parameter service is not registered");
  service->NewPostWriter(fields)->Add("app", app)->Add("ver", version);
  return fields;
}

// The keys of the server's answer, in their order: the name of each top-level "<name>...</name>" element.
std::string AnswerKeys(std::string_view answer) {
  std::string keys;
  std::size_t position = 0;
  // Each pass takes the text between a '<' and the next '>' as a name and jumps past its matching
  // close tag, so nested elements are never listed. Example: "<a><b>1</b></a><c>2</c>" gives "a,
  // c", because after "a" the position moves to just past "</a>" (close + 1 + 3).
  while ((position = answer.find('<', position)) != std::string_view::npos) {
    const std::size_t name_end = answer.find('>', position + 1);
    if (name_end == std::string_view::npos) break;
    const std::string_view name = answer.substr(position + 1, name_end - position - 1);
    const std::size_t close = answer.find("</" + std::string(name) + ">", name_end + 1);
    // A tag with attributes has no close tag of the same text, so it ends the scan, as does an
    // empty name, a stray close tag or an unclosed element. Keys found before that point are kept.
    if (name.empty() || name.front() == '/' || close == std::string_view::npos) break;
    if (!keys.empty()) keys += ", ";
    keys += name;
    position = close + name.size() + 3;
  }
  return keys.empty() ? std::string("none") : keys;
}

}  // namespace

// Both texts are ';'-separated. With no hash text, each package gets an empty hash string.
// Otherwise the counts must match: "a;b" with "h1" is 1 hash for 2 packages, so the result is
// nullopt, which DownloadData treats as a failed download. An empty URL text with hashes also
// mismatches.
std::optional<TNxStrFields> PackageList(std::string_view urls, std::string_view hashes) {
  TNxStrFields list = SplitPackageList(urls);
  if (hashes.empty()) {
    list.Sha256.assign(list.Items.size(), std::string());
    return list;
  }
  list.Sha256 = SplitPackageList(hashes).Items;
  if (list.Sha256.size() != list.Items.size()) {
    LogError("setup", "the answer gives " + std::to_string(list.Sha256.size()) + " SHA-256 values for " +
                          std::to_string(list.Items.size()) + " packages");
    return std::nullopt;
  }
  return list;
}

TNxStrFields SplitPackageList(std::string_view text) {
  // Empty pieces are kept: "a;;b" gives "a", "", "b" and "a;" gives "a", "". Only an empty text
  // gives no items. Sha256 is left empty for the caller to fill.
  TNxStrFields list;
  if (text.empty()) return list;
  for (;;) {
    const std::size_t separator = text.find(';');
    list.Items.emplace_back(text.substr(0, separator));
    if (separator == std::string_view::npos) break;
    text.remove_prefix(separator + 1);
  }
  return list;
}

void TXInstallDownloadFrm::RequestSetup() {
  if (Engine() == nullptr) return;
  StartWork();
  Progress().Root()->StartChild(kRequestShare);

  // The engine's values are copied into the task by value, so the worker reads only these copies
  // and the forwarder, never the engine.
  const std::function<void(std::int32_t)> forward = PerMilleForwarder();
  const std::string url = Engine()->ServerURL;
  const std::string app = Engine()->AppID;
  const std::string version = Engine()->SetupVersion;
  const std::weak_ptr<const void> alive = Lifetime();
  LogInfo("setup", "setup request to " + url + " for \"" + app + "\" version " + version);
  Async([url, app, version, forward]() -> XRef<INxFuture> {
    XForwardingSink sink(forward);
    XRef<INxFuture> answer;
    TNxHTTP::PostData(url, SetupRequestFields(app, version), &sink, answer);
    return answer;
  })
      ->SyncToMain()
      ->OnSuccess([this, alive](const std::any& value) {
        // The payload is UTF-8 text; bytes that are not (a server's fault) become U+FFFD, never reaching the
        // texts the window shows as malformed UTF-8.
        const std::string* payload = std::any_cast<std::string>(&value);
        // A value that is not a std::string becomes an empty answer. DownloadData then finds no
        // link, no message and no files, so it ends in DownloadFiles' empty-list dialog.
        QueueOutcome(alive, [this, answer = ToUtf8Text(payload != nullptr ? *payload : std::string())] {
          DownloadData(answer);
        });
      })
      ->OnFailure([this, alive](const std::string&) { QueueOutcome(alive, [this] { EndWork(false, kReasonHttp); }); });
}

void TXInstallDownloadFrm::DownloadData(const std::string& answer) {
  TXInstallWizardEngine& engine = *Engine();
  const std::uint32_t lg_id = InstallState().InstallLgID;
  const auto localized = [&](std::string_view name) {
    std::string value;
    TXInstallWizardEngine::ExtractLocalizedValue(name, answer, value, lg_id);
    return value;
  };
  const auto plain = [&](std::string_view name) { return TXInstallWizardEngine::ExtractPlainValue(name, answer); };

  LogInfo("setup", "the answer's keys: " + AnswerKeys(answer));
  // Order of decisions: a setup_link wins over everything, then a msg ends the run, and only then
  // are the package lists read. The msg still goes to DownloadSetup, where it replaces the default
  // self-update failure text.
  const std::string setup_link = plain("setup_link");
  const std::string message = localized("msg");
  if (!setup_link.empty()) {
    LogInfo("setup", "a newer setup program is offered: " + setup_link);
    DownloadSetup(setup_link, message, plain("setup_sha256"), plain("setup_sig"));
    return;
  }

  // These are stored before the msg check, so they stay on the engine even when the run ends with
  // the message. The finish page shows ServerSubtitle.
  engine.ServerTitle = localized("title");
  engine.ServerSubtitle = localized("subtitle");
  engine.Link = localized("link");
  if (!message.empty()) {
    LogInfo("setup", "the server sends a message instead of packages");
    ShowMessageDialog(message, std::string(), kIconWarning, XCommandFrame::kCmdOK, kMrOk);
    EndWork(false, kReasonRestart);
    return;
  }

  const std::string version = plain("version");
  const std::string base_search = plain("base_search");
  const std::string base_files = plain("base_files");
  SetMainSubTitle(engine.ServerSubtitle);
  std::optional<TNxStrFields> files = PackageList(plain("files"), plain("files_sha256"));
  std::optional<TNxStrFields> base = PackageList(base_files, plain("base_files_sha256"));
  // A hash-count mismatch in either list fails the run, even when the base list would end up
  // unused.
  if (!files || !base) {
    EndWork(false, kReasonHttp);
    return;
  }
  // Without all three of version, base_search and base_files, the base list is dropped and only
  // `files` is downloaded.
  if (version.empty() || base_search.empty() || base_files.empty()) {
    DownloadFiles(*files);
    return;
  }
  // Base packages go first, so the first package of with_base, loaded by LoadInstall, is a base
  // package. Hashes are appended in the same order, so Items[i] still matches Sha256[i]. Example:
  // base "b" and files "f1;f2" give b, f1, f2.
  base->Items.insert(base->Items.end(), files->Items.begin(), files->Items.end());
  base->Sha256.insert(base->Sha256.end(), files->Sha256.begin(), files->Sha256.end());

  // The search script finds an earlier installation; the base package is left out only when the version
  // installed there is the one offered. A script that cannot be fetched counts as "not installed".
  // A script pinned by a hash must be the one the hash names: one that cannot be had so is a failed download,
  // not a "not installed".
  TXInstallWizardEngine* engine_pointer = &engine;
  const std::weak_ptr<const void> alive = Lifetime();
  const std::string search_sha256 = plain("base_search_sha256");
  Async([engine_pointer, base_search, search_sha256, version](const XRef<INxPromise>& promise) {
    const std::unique_ptr<XMemoryStream> script = TNxHTTP::GetStream(base_search, nullptr, search_sha256);
    // Without a pin, a failed fetch hands a null script to IsVersionInstalled and is logged as not
    // installed.
    if (script == nullptr && !search_sha256.empty()) {
      promise->Reject(std::string(kReasonHttp));
      return;
    }
    const bool installed = engine_pointer->IsVersionInstalled(script.get(), version);
    LogInfo("setup", installed ? "version " + version + " is installed in \"" + InstallState().ReinstallFolder +
                                     "\": the base package is left out"
                               : "version " + version + " is not installed" +
                                     (script == nullptr ? " (the search script cannot be fetched)" : ""));
    promise->Resolve(installed);
  })
      ->SyncToMain()
      ->OnSuccess([this, alive, with_base = std::move(*base), without_base = std::move(*files)](const std::any& value) {
        const bool installed = std::any_cast<bool>(value);
        // The worker's answer picks the list: installed means the files alone, otherwise base plus
        // files. VersionInstalled is set on the engine before the download starts.
        QueueOutcome(alive, [this, installed, list = installed ? without_base : with_base] {
          Engine()->VersionInstalled = installed;
          DownloadFiles(list);
        });
      })
      ->OnFailure([this, alive](const std::string&) { QueueOutcome(alive, [this] { EndWork(false, kReasonHttp); }); });
}

}  // namespace kestrom
