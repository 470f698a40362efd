// TXInstallDownloadFrm: downloading the install packages, loading them into the engine and the typical-mode install.
#include <any>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/event_log.h"
#include "core/exceptions.h"
#include "core/future.h"
#include "core/message_dialog.h"
#include "core/window_system.h"
#include "install/model/install.h"
#include "install/model/install_state.h"
#include "install/run/install_run.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "net/http.h"
#include "persistence/error_codes.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/views/download_frame.h"
#include "wizard/views/download_internal.h"

namespace kestrom {

namespace {

using download_internal::XForwardingSink;

// Shares of the run.
constexpr std::uint32_t kTypicalDownloadShare = 40;
constexpr std::uint32_t kAdvancedDownloadShare = 80;
constexpr std::uint32_t kLoadShare = 10;
constexpr std::uint32_t kInstallShare = 40;

// The message of every way loading can fail; it is never shown (the user sees "Installation failed").
constexpr const char* kLoadError = "Error";

// The selected numbers, "0, 5".
std::string SelectedComponentList(const TXComponentSet& selected) {
  std::string list;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (!selected.test(i)) continue;
    if (!list.empty()) list += ", ";
    list += std::to_string(i);
  }
  return list;
}

}  // namespace

void TXInstallDownloadFrm::DownloadFiles(const TNxStrFields& list) {
  if (list.Items.empty()) {
    ShowMessageDialog(LgText(kWordDownloadFailedMessage), std::string(), kIconWarning, XCommandFrame::kCmdOK, kMrOk);
    EndWork(false, kReasonRestart);
    return;
  }
  TNxProgress* run = Progress().Root();
  if (run == nullptr || Engine() == nullptr) return;
  download_step_ = &run->StartChild(Engine()->Typical ? kTypicalDownloadShare : kAdvancedDownloadShare);
  const std::uint64_t epoch = ++download_epoch_;

  const std::weak_ptr<const void> alive = Lifetime();
  // Opens the next package's step. The worker queues it ahead of that package's progress, so the progress
  // lands on the package's own step.
  const auto open_package_step = [alive, this, epoch](std::uint32_t share) {
    WindowSystem().Queue([alive, this, epoch, share] {
      if (alive.expired() || epoch != download_epoch_) return;
      download_step_->StartChild(share);
    });
  };
  const std::function<void(std::int32_t)> forward = PerMilleForwarder();
  // Filled by the worker until its future completes, read by the main thread only afterwards.
  const auto streams = std::make_shared<XPackageStreams>();
  const std::vector<std::string> urls = list.Items;
  std::vector<std::string> hashes = list.Sha256;
  hashes.resize(urls.size());
  package_urls_ = urls;
  LogInfo("download", "downloading " + std::to_string(urls.size()) + (urls.size() == 1 ? " package" : " packages"));
  Async([urls, hashes, streams, forward, open_package_step](const XRef<INxPromise>& promise) {
    const auto share = static_cast<std::uint32_t>(100 / urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
      open_package_step(share);
      XForwardingSink sink(forward);
      std::unique_ptr<XStream> package = TNxHTTP::GetFile(urls[i], &sink, hashes[i]);
      if (package == nullptr) {
        promise->Reject(std::string(kReasonHttp));
        return;
      }
      streams->push_back(std::move(package));
    }
    promise->Resolve(std::any());
  })
      ->SyncToMain()
      ->OnSuccess([this, alive, streams](const std::any&) {
        QueueOutcome(alive, [this, streams] { LoadPackages(std::move(*streams)); });
      })
      ->OnFailure([this, alive, streams](const std::string&) {
        streams->clear();
        QueueOutcome(alive, [this] { EndWork(false, kReasonHttp); });
      });
}

void TXInstallDownloadFrm::LoadPackages(XPackageStreams streams) {
  // The download step ends here: a step opening still queued must not touch it.
  ForgetDownloadStep();
  bool loaded = false;
  try {
    TNxProgress* run = Progress().Root();
    if (run == nullptr || Engine() == nullptr || streams.empty()) throw Exception(kLoadError);
    TNxProgress& step = run->StartChild(LgText(kWordLoadingPackagesProgress) + "...", kLoadShare);
    step.SetMax(static_cast<std::uint32_t>(streams.size()));
    for (std::size_t i = 0; i < streams.size(); ++i) {
      const std::shared_ptr<XStream> package = streams[i];
      const std::int64_t package_size = package->Size();
      ThreadErrorData().Clear();
      const bool read = i == 0 ? Engine()->LoadInstall(package) : Engine()->AppendInstall(package);
      const std::string name = i < package_urls_.size() ? package_urls_[i] : "package " + std::to_string(i + 1);
      if (!read) {
        const TXErrorData& error = ThreadErrorData();
        const std::string fault = ContainerErrorText(error.Code);
        LogError("load", name + ": not a readable install package" + (fault.empty() ? "" : ": " + fault) + " (error " +
                             std::to_string(error.Code) + (error.Text.empty() ? std::string() : ", " + error.Text) +
                             "; " + std::to_string(package_size) + " bytes)");
        throw Exception(kLoadError);
      }
      LogInfo("load", name + ": loaded, " + std::to_string(package_size) + " bytes; the product now has " +
                          std::to_string(Engine()->Install().Items().Count()) + " items");
      // The package's file items share its stream now; it goes away with the last of them.
      streams[i].reset();
      step.Step();
    }
    streams.clear();
    std::string choice_error;
    if (!Engine()->ApplyChoices(choice_error)) {
      LogError("setup", choice_error);
      ShowMessageDialog(choice_error, std::string(), kIconError, XCommandFrame::kCmdClose, kMrOk);
      EndApplication(kFailureExitCode);
      return;
    }
    const TXInstallState& state = InstallState();
    LogInfo("setup", "install folder \"" + state.InstallFolder + "\", menu folder \"" + state.GroupName +
                         "\", components " + SelectedComponentList(state.SelectedComponents));
    DoInstall();
    loaded = true;
  } catch (const std::exception& error) {
    if (std::string_view(error.what()) != kLoadError) LogError("load", error.what());
    loaded = false;
  }
  if (loaded) return;
  streams.clear();
  ShowMessageDialog(std::string(kInstallationFailed), std::string(), kIconError, XCommandFrame::kCmdClose, kMrOk);
  EndApplication(kFailureExitCode);
}

void TXInstallDownloadFrm::DoInstall() {
  if (!Engine()->Typical) {
    EndWork(true, kReasonDownloaded);
    return;
  }
  Engine()->CanCancel = false;
  Progress().Root()->StartChild(LgText(kWordInstallingProgress) + "...", kInstallShare);

  // The package and the install state belong to the worker until its future completes.
  TXInstall* package = &Engine()->Install();
  const std::function<void(std::int32_t)> forward_percent = PercentForwarder();
  const XInstallProgress progress = [forward_percent](TXUISection, const std::string&, int percent) {
    forward_percent(percent);
  };
  const std::weak_ptr<const void> alive = Lifetime();
  Async([package, progress](const XRef<INxPromise>& promise) { promise->Resolve(RunInstall(*package, progress)); })
      ->SyncToMain()
      ->OnSuccess([this, alive](const std::any& value) {
        const bool installed = std::any_cast<bool>(value);
        QueueOutcome(alive, [this, installed] {
          // A run that answers false has reported its errors to the user and ends the program like one that
          // raised; it must never count as a completed installation.
          if (installed) {
            EndWork(true, LgText(kWordInstallSucceededSubtitle));
          } else {
            EndWork(false, std::string(kReasonFailedPrefix) + LgText(kWordInstallErrorCaption));
          }
        });
      })
      ->OnFailure([this, alive](const std::string& error) {
        QueueOutcome(alive, [this, error] { EndWork(false, std::string(kReasonFailedPrefix) + error); });
      });
}

}  // namespace kestrom
