// TXCustomFrame: the toolkit-independent base of page views: visibility, parent, observable, published handlers.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "core/observable.h"
#include "wizard/wizard_interfaces.h"

namespace kestrom {

// A page view as the program models it: what the view shows and holds, without a toolkit. The window layer binds
// widgets to these objects (it observes the view's observable and reads its fields); headless hosts read them
// directly. A frame is a windowed control: it has a parent, an alignment and a visibility.
//
// The frame's observable (GetObservable) belongs to the engine given at construction. Hooks, called on the main
// thread: Initialize at the end of construction, Finalize at the start of destruction, Shown and Hidden when the
// visibility changes (after which a TXShownAspect or TXHiddenAspect is notified on the observable),
// LanguageChanged once when the frame gets a parent and whenever the language changes.
//
// Published handlers: a class lists the dialog data handlers it publishes (PublishHandlers, in its
// constructor); the wizard registers exactly those (IXPublishedHandlers).
// Thread-safety: main thread only.
class TXCustomFrame : public TXWinControl, public virtual IXControl<TXWinControl>, public virtual IXPublishedHandlers {
 public:
  KX_CLASS(TXCustomFrame, TXWinControl)

  explicit TXCustomFrame(IXEngine* engine);
  ~TXCustomFrame() override;

  // IXControl.
  void SetVisible(bool visible) override;
  bool GetVisible() override { return visible_; }
  IXObservable& GetObservable() override { return *observable_; }
  void ShowIn(TXWinControl* parent, XControlAlignment alignment) override;
  void Hide() override { SetVisible(false); }

  // IXPublishedHandlers: the handlers this class publishes, bound to this frame.
  std::optional<XHandler> FindPublishedHandler(std::string_view name) override;

  TXWinControl* Parent() const { return parent_; }
  XControlAlignment Alignment() const { return alignment_; }
  IXEngine* FrameEngine() const { return engine_; }

  // Fill the whole view from the model, store the whole view into the model. Published when listed.
  virtual void ProcessInitDataNotification(IXNotification& notification) { (void)notification; }
  virtual void ProcessUpdateDataNotification(IXNotification& notification) { (void)notification; }

 protected:
  // Creates the observable, then runs the initialisation hooks (Initialize, which descendants override, calling
  // their parent's first).
  void RunInitializationHooks() override;
  // Called by XFree before destruction begins, so that descendants' Finalize runs on the whole object.
  void BeforeDestruction() override;
  virtual void Finalize() {}
  virtual void Shown() {}
  virtual void Hidden() {}
  virtual void LanguageChanged() {}
  // The handler published under `name`, or nullopt; descendants add theirs and fall back to this one.
  virtual std::optional<XHandler> PublishedHandler(std::string_view name);
  // Declares which handler names this frame publishes (by default none).
  void PublishHandlers(std::initializer_list<std::string_view> names) { published_.assign(names); }

 private:
  void CallLanguageChanged() { LanguageChanged(); }

  IXEngine* engine_;
  XOwned<TXContainedObservable> observable_;
  std::vector<std::string_view> published_;
  TXWinControl* parent_ = nullptr;
  XControlAlignment alignment_ = XControlAlignment::kNone;
  bool visible_ = true;
  bool finalized_ = false;
};

}  // namespace kestrom
