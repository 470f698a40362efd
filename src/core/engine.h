// Gears and engines: named observables, and the engine with its message queue and hidden window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers.h"
#include "core/observable.h"
#include "core/window_system.h"

namespace kestrom {

class IXGear;

// A gear command {07F40CAB-175D-4210-AC33-BDF9EA8B157E}: a queued message that a gear executes. A gear runs
// Prepare and, when it answers true, Run; Cancel is for commands that are withdrawn before they ran.
class IXGearCommand : public virtual IXMessage {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{07F40CAB-175D-4210-AC33-BDF9EA8B157E}");
  virtual bool Prepare(IXGear& gear) = 0;
  virtual void Cancel(IXGear& gear) = 0;
  virtual void Run(IXGear& gear) = 0;
};

// The service a gear may offer {5C54418D-6C9B-46BF-AC70-82ECE7AB4E4C}.
class IXGearService : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{5C54418D-6C9B-46BF-AC70-82ECE7AB4E4C}");
};

// An observable that executes gear commands and reaches its engine {3BD733B8-803C-4773-8654-AB0F7F6D64E9}.
class IXGearable : public virtual IXObservable {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{3BD733B8-803C-4773-8654-AB0F7F6D64E9}");
  virtual void Execute(IXMessage& message) = 0;
  // The engine's Post or Send with this gear as target. The gear must have an engine.
  virtual void PostToEngine(XRef<IXMessage> message) = 0;
  virtual void SendToEngine(XRef<IXMessage> message) = 0;
};

// A named gear that an engine can start and stop.
class IXGear : public virtual IXGearable {
 public:
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // The gear's service, or null.
  virtual IXGearService* GetService() = 0;
  virtual const std::string& GetName() const = 0;
  virtual bool GetActive() const = 0;
  virtual void SetActive(bool active) = 0;
};

// An engine {C0552465-21F3-4214-A458-EE828D7C2B4F}: a gear with a first-in first-out message queue.
class IXEngine : public virtual IXGear {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{C0552465-21F3-4214-A458-EE828D7C2B4F}");
  // Drops every queued message addressed to `target`.
  virtual void CancelMessages(RootObject* target) = 0;
  // Queues (target, message) and delivers the queue before returning, on the calling thread.
  virtual void Send(RootObject* target, XRef<IXMessage> message) = 0;
  // Queues (target, message) and wakes the engine's window; delivery happens later on its thread. Any thread.
  virtual void Post(RootObject* target, XRef<IXMessage> message) = 0;
  // The first gear named exactly `name`, or null.
  virtual IXGear* FindGear(const std::string& name) = 0;
  // The service of the first gear named `name`, or null.
  virtual IXGearService* FindGearService(const std::string& name) = 0;
  virtual std::vector<IXGear*>& Gears() = 0;

  using IXObservable::Post;
  using IXObservable::Send;
};

// A window handle holder.
class IXHandle : public virtual IXUnknown {
 public:
  virtual XWindowHandle GetHandle() const = 0;
};

// The standard gear: a named observable belonging to an engine.
class TXCustomGear : public TXObservable, public virtual IXGear {
 public:
  KX_CLASS(TXCustomGear, TXObservable)

  explicit TXCustomGear(IXEngine* engine, std::string name = {}) : TXObservable(engine), name_(std::move(name)) {}

  void Execute(IXMessage& message) override;
  void PostToEngine(XRef<IXMessage> message) override;
  void SendToEngine(XRef<IXMessage> message) override;
  void Start() override {}
  void Stop() override {}
  IXGearService* GetService() override { return nullptr; }
  const std::string& GetName() const override { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  bool GetActive() const override { return active_; }
  void SetActive(bool active) override { active_ = active; }

 private:
  std::string name_;
  bool active_ = false;
};

// The base of the program's concrete gears.
class TXGear : public TXCustomGear {
 public:
  KX_CLASS(TXGear, TXCustomGear)
  using TXCustomGear::TXCustomGear;
};

// One queued message and the object it is addressed to. The queue's reference keeps the message alive until
// it is delivered or dropped; the target is a plain pointer.
struct XQueuedMessage {
  RootObject* Target = nullptr;
  XRef<IXMessage> Message;
};

// An engine's first-in first-out queue. Thread-safety: guarded by its own monitor (Lock/Unlock).
class TXMessageQueue : public TXObject {
 public:
  KX_CLASS(TXMessageQueue, TXObject)
  TXQueue<XQueuedMessage> Pairs;
};

// The engine without a window: queue, gear list and delivery. Posting needs a window (TXEngine).
// Thread-safety: Post and CancelMessages from any thread; everything else on the engine's thread.
class TXCustomEngine : public TXCustomGear, public virtual IXEngine {
 public:
  KX_CLASS(TXCustomEngine, TXCustomGear)

  TXCustomEngine();
  ~TXCustomEngine() override;

  void CancelMessages(RootObject* target) override;
  void Send(RootObject* target, XRef<IXMessage> message) override;
  void Post(RootObject* target, XRef<IXMessage> message) override;
  IXGear* FindGear(const std::string& name) override;
  IXGearService* FindGearService(const std::string& name) override;
  std::vector<IXGear*>& Gears() override { return gears_; }
  void Start() override;
  void Stop() override;

  // Delivers queued messages until the queue is empty, in queue order. Re-entrant: a handler that sends runs a
  // nested Flush. An exception from a handler leaves Flush; the messages still queued stay for the next one.
  void Flush();
  // The engine window's handle, or 0 when there is none.
  virtual XWindowHandle GetHandle() const;
  // The engine window's procedure: 0x80C8 removes the further wake-ups waiting for this window and flushes.
  virtual void WndProc(XWindowMessage& message);

  // The number of messages waiting, for tests and diagnostics.
  std::int32_t QueuedCount();

  using TXObservable::Post;
  using TXObservable::Send;

 protected:
  void Initialize() override;
  void SetHandle(IXHandle* handle) { handle_ = handle; }

 private:
  static void Deliver(XQueuedMessage& pair);

  IXHandle* handle_ = nullptr;
  XOwned<TXMessageQueue> queue_;
  std::vector<IXGear*> gears_;
};

// Owns a hidden utility window whose procedure is the given method.
class TXHandleManager : public TXManagedObject, public virtual IXHandle {
 public:
  KX_CLASS(TXHandleManager, TXManagedObject)

  explicit TXHandleManager(XWindowProcedure procedure);
  ~TXHandleManager() override;
  XWindowHandle GetHandle() const override { return wnd_; }

 private:
  XWindowHandle wnd_ = 0;
};

// The engine with its hidden window: posts reach the thread that created it.
class TXEngine : public TXCustomEngine {
 public:
  KX_CLASS(TXEngine, TXCustomEngine)

  TXEngine() = default;
  ~TXEngine() override;

 protected:
  void Initialize() override;

 private:
  XOwned<TXHandleManager> handle_manager_;
};

}  // namespace kestrom
