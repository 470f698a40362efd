// TXInstallWorkingFrm: the base of the download and installing views: titles, the progress bar and its manager.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/notification.h"
#include "core/progress.h"
#include "wizard/install_frame.h"
#include "wizard/views/view_common.h"

namespace kestrom {

// A page that runs work: the product title, a subtitle for the outcome, and a progress bar (0..1000, normal or
// marquee) with a caption, driven by the view's own progress manager:
//
//   manager text      -> WorkingTitle
//   manager state     -> Marquee (the manager's Mode)
//   manager progress  -> Position
//
// Work that runs on a worker reaches the view only through queued calls (the forwarders below) and future
// callbacks synchronised to the main thread; both test the view's lifetime first, so a late call after the
// view has gone does nothing.
// Thread-safety: main thread only, except the forwarders' functions (any thread).
class TXInstallWorkingFrm : public TXCustomInstallFrame {
 public:
  KX_CLASS(TXInstallWorkingFrm, TXCustomInstallFrame)

  // The progress bar's range.
  static constexpr std::int32_t kProgressMax = 1000;

  explicit TXInstallWorkingFrm(TXInstallWizardEngine* engine);
  ~TXInstallWorkingFrm() override;

  std::string LogoImageName{kLogoImageName};
  std::string MainTitle;      // the engine's ProductTitle
  std::string MainSubTitle;   // the work's outcome (empty while it runs)
  std::string WorkingTitle;   // the progress caption
  bool Marquee = false;       // the progress bar runs without a position
  std::int32_t Position = 0;  // the progress bar's position, 0..kProgressMax
  bool ProgressBarVisible = true;

  // The progress manager that drives WorkingTitle, Marquee and Position. Main thread.
  TNxProgressManager& Progress() { return *progress_; }

  // MainSubTitle := text, and the change is announced.
  void SetMainSubTitle(std::string text);
  // The progress bar in normal style at position 0, shown.
  void ResetProgressBar();
  // Shows or hides the progress bar.
  void SetProgressBarVisible(bool visible);

  // Functions that any thread may call with a percentage (0..100) or a per-mille value (0..1000): each call
  // queues, to the main thread, setting the progress manager's current step to that much of its range. A call
  // that arrives when no step runs, or after the view has gone, does nothing. Create them on the main thread.
  std::function<void(std::int32_t percent)> PercentForwarder();
  std::function<void(std::int32_t per_mille)> PerMilleForwarder();

  // Posts `notification` to the engine's view gear (through the view gear's engine, delivered later on the
  // main thread); nothing without an engine or a view gear.
  void PostToViewGear(const XRef<IXNotification>& notification);

  // For callbacks of this view's work: expired once the view is destroyed or has abandoned its work.
  std::weak_ptr<const void> Lifetime() const { return lifetime_.Watch(); }

  // The program is closing: whatever the view's workers still deliver (progress, outcomes) is dropped from now
  // on, so that nothing moves the view or shows a dialog while the program waits for the workers to end. The
  // workers themselves run on. Not undone.
  void AbandonWork() { lifetime_.End(); }

 protected:
  void Initialize() override;

  // Queues `outcome` to the main thread behind every call queued so far (the workers' progress among them) and
  // runs it there unless `alive` (a Lifetime() taken on the main thread) has expired by then. Workers' future
  // callbacks deliver through it, so the bar shows a worker's last progress before its outcome, even when the
  // worker ended before its callbacks were attached. Any thread.
  static void QueueOutcome(std::weak_ptr<const void> alive, std::function<void()> outcome);

 private:
  void OnProgressText(const std::string& text);
  void OnProgressState(bool marquee);
  void OnProgressValue(std::int32_t value);

  std::unique_ptr<TNxProgressManager> progress_;
  XLifetimeToken lifetime_;
};

}  // namespace kestrom
