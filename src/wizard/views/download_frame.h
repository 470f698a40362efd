// TXInstallDownloadFrm: the download page's view and its work: the setup request, the package downloads, the
// typical-mode install and the setup program's self-update.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stream.h"
#include "wizard/exit_codes.h"
#include "wizard/views/working_frame.h"

namespace kestrom {

class TXInstallDownloadFrm;

// The work of the download page: started with the view when the page has been entered, on the main thread. It
// returns at once and runs on workers. By default it is the page's own RequestSetup; tests install stand-ins.
using XDownloadWork = std::function<void(TXInstallDownloadFrm& view)>;

// Installs the download work for the whole process and answers the one installed before; an empty function
// means the page's own work (RequestSetup). Main thread.
XDownloadWork SetDownloadWork(XDownloadWork work);

// A package list: the package URLs in download order, and the SHA-256 each must have (64 lower-case
// hexadecimal digits; empty: none given). Sha256 is empty, or as long as Items.
struct TNxStrFields {
  std::vector<std::string> Items;
  std::vector<std::string> Sha256;
};

// `text` split at every ";": an empty text gives no entry, "a;" gives "a" and an empty entry. No hashes.
TNxStrFields SplitPackageList(std::string_view text);

// The package list `urls` (split as SplitPackageList) with the hashes `hashes` (split the same way, in the
// same order; empty: none). Nullopt (logged) when hashes are given and their count is not the URLs'.
std::optional<TNxStrFields> PackageList(std::string_view urls, std::string_view hashes);

// The download page.
//
// One visit of the page is one progress run of the page's progress manager, 0..1000:
//
//   step                     typical  advanced  caption (word + "...")
//   setup request              10 %     10 %    kWordConnectingProgress (set when the run starts)
//   package downloads          40 %     80 %    -   each package 100 div n % of it (n packages)
//   loading the packages       10 %     10 %    kWordLoadingPackagesProgress, one step per package
//   install run                40 %      -      kWordInstallingProgress
//   (a newer setup program)    80 %     80 %    -   in place of the downloads and what follows
//
// and ends in exactly one of: EndWork (completion, start over, or the end of the program after a failed
// install), "Installation failed" and the end of the program (a package that cannot be read), or the
// self-update, which starts the new setup program and ends this one.
//
//   RequestSetup -> DownloadData -> [search script] -> DownloadFiles -> LoadPackages -> DoInstall -> EndWork
//                               \-> DownloadSetup -> engine SwapExecutable
//
// Progress of transfers and of the install run reaches the view through queued calls that move whichever
// progress step is current when they run; outcomes of workers arrive as future callbacks on the main thread,
// queued behind those progress calls. Every late call tests the view's lifetime first.
//
// Published: ProcessInitPageDataNotification.
// Thread-safety: main thread only. Workers hold no reference to the view: they reach it through forwarders
// and callbacks made on the main thread, which test its lifetime.
class TXInstallDownloadFrm : public TXInstallWorkingFrm {
 public:
  KX_CLASS(TXInstallDownloadFrm, TXInstallWorkingFrm)

  // The reasons EndWork knows besides a word's text.
  static constexpr std::string_view kReasonRestart = "RESTART";
  static constexpr std::string_view kReasonHttp = "HTTP";
  static constexpr std::string_view kReasonDownloaded = "DOWNLOADED";
  static constexpr std::string_view kReasonFailedPrefix = "FAILED ";
  // The message when a downloaded package cannot be loaded.
  static constexpr std::string_view kInstallationFailed = "Installation failed";
  // The exit code of every way the page ends the program after a failure (a package that cannot be loaded, a
  // failed install, a new setup program that cannot be written).
  static constexpr int kFailureExitCode = kSetupExitFailure;

  explicit TXInstallDownloadFrm(TXInstallWizardEngine* engine);

  // Page init: MainSubTitle := empty; when the notification is the page's start notification
  // (TXInstallActionDownload, notified after the page has been entered), the download work starts.
  void ProcessInitPageDataNotification(IXNotification& notification) override;

  // Starts the progress display: the bar reset (normal style, position 0, visible) and a new progress run
  // captioned kWordConnectingProgress + "...", from 0.
  void StartWork();

  // Closes the page's work: the progress run stops and the bar is hidden. Then
  //   success                   posts TXInstallCompletedAspect (typical) or TXDownloadCompletedAspect to the
  //                             view gear; the reason is not used;
  //   reason "RESTART"          posts TXInstallRetryAspect (start over);
  //   reason "HTTP"             the download-failed warning (kWordDownloadFailedMessage, OK), then start over;
  //   anything else             ("FAILED " + message: the install failed and has reported its errors) ends the
  //                             program with kFailureExitCode, without a further message.
  void EndWork(bool success, std::string_view reason);

  // StartWork, then the setup request (one form POST of "app" and "ver" to the engine's ServerURL) on a
  // worker, its progress on a 10 % step. The answer goes to DownloadData; a failed request (no connection,
  // TLS, transfer, an answer that is not an envelope, status 0 or 3) to EndWork(false, "HTTP"). Returns at
  // once.
  void RequestSetup();

  // Acts on the decoded answer `answer`:
  //   "setup_link" set   DownloadSetup(setup_link, msg); nothing else of the answer is used;
  //   "msg" set          the engine's ServerTitle, ServerSubtitle and Link are stored, the message is shown
  //                      (warning, OK) and the wizard starts over (EndWork(false, "RESTART"));
  //   otherwise          the texts are stored, ServerSubtitle becomes MainSubTitle, and the package list is
  //                      "files", preceded by "base_files" unless the search script "base_search" finds
  //                      "version" installed (only when all three are given; a search script that cannot be
  //                      fetched counts as not installed); then DownloadFiles.
  // The optional keys "setup_sha256", "base_search_sha256", "base_files_sha256" and "files_sha256" (one per
  // URL of "files", ";"-separated) pin each download to a SHA-256 (TNxHTTP::ExpectSha256): a body that does not
  // match fails like a body cut short, and so does a search script pinned by a hash that cannot be had (without
  // a hash it counts as not installed). A "files_sha256" whose count is not that of "files" fails the download
  // at once (EndWork(false, "HTTP")).
  // "msg", "title", "subtitle" and "link" are read localized (the engine's ExtractLocalizedValue with the
  // current language), the others plain.
  void DownloadData(const std::string& answer);

  // Downloads the packages of `list` on one worker, in order (each checked against its SHA-256 when the list
  // gives one), each into an unnamed temporary file
  // (TNxHTTP::GetFile: nothing stays on disk after the run, however it ends) and on its own share of a 40 %
  // (typical) or 80 % step. An empty list: the download-failed warning and a start over. A package that cannot be
  // fetched stops the downloads (the rest is not fetched, what was fetched is dropped): EndWork(false, "HTTP"). All
  // fetched: LoadPackages.
  void DownloadFiles(const TNxStrFields& list);

  // The downloaded packages, in list order.
  using XPackageStreams = std::vector<std::shared_ptr<XStream>>;

  // Loads `streams` into the engine on a 10 % step counting one per package: the first with LoadInstall, each
  // further one with AppendInstall; then DoInstall. A package that cannot be read: "Installation failed"
  // (error icon, Close) and the program ends with kFailureExitCode; nothing is installed. The loaded packages'
  // file items keep their streams (their data is read when they are installed); this frame lets go of them.
  void LoadPackages(XPackageStreams streams);

  // Advanced mode: EndWork(true, "DOWNLOADED"). Typical mode: CanCancel cleared, then the install run on a
  // worker with its progress on a 40 % step; a completed run ends with EndWork(true, ...), a run that failed
  // (answered false or raised) with EndWork(false, "FAILED " + message).
  void DoInstall();

  // Fetches the newer setup program from `setup_link` on an 80 % step (checked against `sha256` when given),
  // checks it against the engine's UpdatePublicKey (SetupProgramRefusal: `signature` is the answer's
  // "setup_sig"), then hands it to the engine's SwapExecutable, which starts it and ends this program. A failed
  // fetch: EndWork(false, "HTTP"). A refused program or a failed replacement: `message` (the server's "msg"),
  // or kWordSelfUpdateFailedMessage when it sent none, with the error icon and Close; the running program stays
  // in place and ends with kFailureExitCode.
  void DownloadSetup(const std::string& setup_link, const std::string& message, const std::string& sha256 = {},
                     const std::string& signature = {});

 private:
  // Ends the program's message loop with `exit_code`.
  static void EndApplication(int exit_code);
  // The download step is gone (or about to go): later step openings do nothing.
  void ForgetDownloadStep();

  // The step that the package downloads share out, while the downloads run; and its identity: queued calls
  // from the download worker that open a package's step compare it, so a call that arrives after the step
  // has gone (the run ended or moved on) does nothing.
  TNxProgress* download_step_ = nullptr;
  // The URLs of the packages being downloaded and loaded, in order (for the event log).
  std::vector<std::string> package_urls_;
  std::uint64_t download_epoch_ = 0;
};

}  // namespace kestrom
