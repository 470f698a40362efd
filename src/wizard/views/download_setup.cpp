// TXInstallDownloadFrm: fetching a newer setup program and handing it to the engine, which puts it in place.
#include <any>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/event_log.h"
#include "core/future.h"
#include "core/message_dialog.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "net/http.h"
#include "platform/file_version.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/self_update.h"
#include "wizard/views/download_frame.h"
#include "wizard/views/download_internal.h"

namespace kestrom {

namespace {

using download_internal::XForwardingSink;

// The new setup program's share of the run (in place of the downloads and everything after them).
constexpr std::uint32_t kSetupShare = 80;

}  // namespace

void TXInstallDownloadFrm::DownloadSetup(const std::string& setup_link, const std::string& message,
                                         const std::string& sha256, const std::string& signature) {
  TNxProgress* run = Progress().Root();
  if (run == nullptr || Engine() == nullptr) return;
  run->StartChild(kSetupShare);

  const std::function<void(std::int32_t)> forward = PerMilleForwarder();
  // Filled by the worker until its future completes, read by the main thread only afterwards.
  const auto program = std::make_shared<std::unique_ptr<XMemoryStream>>();
  const std::weak_ptr<const void> alive = Lifetime();
  Async([setup_link, sha256, forward, program](const XRef<INxPromise>& promise) {
    XForwardingSink sink(forward);
    *program = TNxHTTP::GetStream(setup_link, &sink, sha256);
    if (*program == nullptr) {
      promise->Reject(std::string(kReasonHttp));
    } else {
      promise->Resolve(std::any());
    }
  })
      ->SyncToMain()
      ->OnSuccess([this, alive, program, message, signature](const std::any&) {
        QueueOutcome(alive, [this, program, message, signature] {
          const auto fail = [program, &message](const std::string& reason) {
            LogError("update", reason);
            program->reset();
            ShowMessageDialog(message.empty() ? LgText(kWordSelfUpdateFailedMessage) : message, std::string(),
                              kIconError, XCommandFrame::kCmdClose, kMrOk);
            EndApplication(kFailureExitCode);
          };
          const std::vector<std::uint8_t>& bytes = (*program)->Bytes();
          const std::string refusal = SetupProgramRefusal(bytes, signature, Engine()->UpdatePublicKey,
                                                          GetFileVersion(Engine()->ExecutablePath));
          if (!refusal.empty()) {
            fail("the newer setup program is refused: " + refusal);
            return;
          }
          if (!Engine()->UpdatePublicKey.empty()) LogInfo("update", "the new setup program's signature is valid");
          LogInfo("update", "starting the new setup program (" + std::to_string((*program)->Size()) + " bytes)");
          try {
            // Starts the new program and ends this one.
            Engine()->SwapExecutable(**program);
          } catch (const std::exception& error) {
            fail(error.what());
          }
        });
      })
      ->OnFailure([this, alive, program](const std::string&) {
        program->reset();
        QueueOutcome(alive, [this] { EndWork(false, kReasonHttp); });
      });
}

}  // namespace kestrom
