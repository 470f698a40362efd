// The application core: the application engine with its window hooks, the clock, and the ending notice.
#pragma once

#include <cstdint>

#include "core/date_time.h"
#include "core/engine.h"
#include "core/lite_list.h"

namespace kestrom {

class TXVoCoreApp;

// A method that sees the raw messages of the application engine's window.
struct XWindowHook {
  using Code = void (*)(void* data, XWindowMessage& message);
  Code code = nullptr;
  void* data = nullptr;

  template <auto Method, class C>
  static XWindowHook Of(C* object) {
    XWindowHook hook;
    hook.code = [](void* data, XWindowMessage& message) { (static_cast<C*>(data)->*Method)(message); };
    hook.data = object;
    return hook;
  }
  void operator()(XWindowMessage& message) const { code(data, message); }
  friend bool operator==(const XWindowHook& a, const XWindowHook& b) { return a.code == b.code && a.data == b.data; }
};

// The engine every window is attached to until a more specific engine takes over. Its window turns the quit
// message into the application's ending notice and the time-change message into TXSystemTimeChangedAspect.
// Thread-safety: main thread only, except Post.
class TXAppEngine : public TXEngine {
 public:
  KX_CLASS(TXAppEngine, TXEngine)

  explicit TXAppEngine(TXVoCoreApp* app) : app_(app) {}

  // Methods that see every message of the engine's window, in list order, before the engine handles it.
  TXLiteList<XWindowHook> WindowHooks;

  void WndProc(XWindowMessage& message) override;

 private:
  TXVoCoreApp* app_;
};

// The application core: exists from program start to program end, owns the application engine, tells the
// application engine's observers once that the application is ending, and answers the clock. The clock
// operations are virtual so that tests can substitute a fixed time.
// Thread-safety: created and destroyed on the main thread; the clock operations may be called from any thread.
class TXVoCoreApp : public TXInitializableObject {
 public:
  KX_CLASS(TXVoCoreApp, TXInitializableObject)

  TXVoCoreApp() = default;
  ~TXVoCoreApp() override;

  // The running application core, or null before it is created and after it is destroyed.
  static TXVoCoreApp* Instance();

  TXAppEngine* Engine() const { return engine_.get(); }
  bool TerminatingSent() const { return terminating_sent_; }

  // The first call notifies TXAppTerminatedAspect to the application engine's observers; later calls do
  // nothing.
  void Terminating();

  // Local date and time.
  virtual TDateTime Now() const;
  // The system's UTC time.
  virtual TDateTime NowUTC() const;
  // Local date (whole days).
  virtual TDateTime Today() const;
  // Local time of day (fraction of a day).
  virtual TDateTime TimeOfDay() const;
  // The system tick count in milliseconds (monotonic).
  virtual std::uint32_t Ticks() const;
  // Replaces a start tick count by the milliseconds elapsed since it.
  void ElapsedTicks(std::uint32_t& ticks) const;

 protected:
  void Initialize() override;

 private:
  XOwned<TXAppEngine> engine_;
  bool terminating_sent_ = false;
};

}  // namespace kestrom
