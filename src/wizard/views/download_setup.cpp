// TXInstallDownloadFrm: fetching a newer setup program and handing it to the engine, which puts it in place.
#include <any>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/event_log.h"
#include "core/future.h"
#include "core/message_dialog.h"
#include "net/http.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/views/download_frame.h"
#include "wizard/views/download_internal.h"

namespace kestrom {

namespace {

using download_internal::XForwardingSink;

// The new setup program's share of the run (in place of the downloads and everything after them).
constexpr std::uint32_t kSetupShare = 80;

}  // namespace

void TXInstallDownloadFrm::DownloadSetup(const std::string& setup_link, const std::string& message) {
  TNxProgress* run = Progress().Root();
  if (run == nullptr || Engine() == nullptr) return;
  run->StartChild(kSetupShare);

  const std::function<void(std::int32_t)> forward = PerMilleForwarder();
  // Filled by the worker until its future completes, read by the main thread only afterwards.
  const auto program = std::make_shared<std::unique_ptr<XMemoryStream>>();
  const std::weak_ptr<const void> alive = Lifetime();
  Async([setup_link, forward, program](const XRef<INxPromise>& promise) {
    XForwardingSink sink(forward);
    *program = TNxHTTP::GetStream(setup_link, &sink);
    if (*program == nullptr) {
      promise->Reject(std::string(kReasonHttp));
    } else {
      promise->Resolve(std::any());
    }
  })
      ->SyncToMain()
      ->OnSuccess([this, alive, program, message](const std::any&) {
        QueueOutcome(alive, [this, program, message] {
          LogInfo("update", "starting the new setup program (" + std::to_string((*program)->Size()) + " bytes)");
          try {
            // Starts the new program and ends this one.
            Engine()->SwapExecutable(**program);
          } catch (const std::exception& error) {
            LogError("update", error.what());
            program->reset();
            ShowMessageDialog(message, std::string(), kIconError, XCommandFrame::kCmdClose, kMrOk);
            EndApplication(kFailureExitCode);
          }
        });
      })
      ->OnFailure([this, alive, program](const std::string&) {
        program->reset();
        QueueOutcome(alive, [this] { EndWork(false, kReasonHttp); });
      });
}

}  // namespace kestrom
