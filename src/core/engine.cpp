// Gear execution, the engine queue (Send, Post, Flush, CancelMessages) and the engine window.
#include "core/engine.h"

#include <cassert>

#include "core/exceptions.h"

namespace kestrom {

void TXCustomGear::Execute(IXMessage& message) {
  auto* command = dynamic_cast<IXGearCommand*>(&message);
  // Messages that are not gear commands are ignored here, and a command whose Prepare answers
  // false is not run.
  if (command != nullptr && command->Prepare(*this)) command->Run(*this);
}

void TXCustomGear::PostToEngine(XRef<IXMessage> message) {
  assert(GetEngine() != nullptr && "PostToEngine on a gear without an engine");
  GetEngine()->Post(this, std::move(message));
}

void TXCustomGear::SendToEngine(XRef<IXMessage> message) {
  assert(GetEngine() != nullptr && "SendToEngine on a gear without an engine");
  GetEngine()->Send(this, std::move(message));
}

// The engine is its own engine: the base gets null, then the engine points at itself.
TXCustomEngine::TXCustomEngine() : TXCustomGear(nullptr) {
  SetEngine(this);
  MarkAsOwnEngine();
}

TXCustomEngine::~TXCustomEngine() {
  handle_ = nullptr;
  gears_.clear();
  queue_.reset();
}

void TXCustomEngine::Initialize() {
  TXCustomGear::Initialize();
  // Send, Post, QueuedCount and Flush all use the queue, so Initialize must run before any of
  // them.
  queue_.reset(XCreate<TXMessageQueue>());
}

void TXCustomEngine::CancelMessages(RootObject* target) {
  // The dropped messages are released outside the lock: freeing a notification frees its aspect, which may
  // run arbitrary destructors.
  TXQueue<XQueuedMessage> dropped;
  {
    std::lock_guard lock(queue_->Monitor());
    // Rebuilding into a second queue keeps the order of the messages that stay.
    TXQueue<XQueuedMessage> kept;
    while (!queue_->Pairs.Empty()) {
      XQueuedMessage pair = queue_->Pairs.Dequeue();
      if (pair.Target == target)
        dropped.Enqueue(std::move(pair));
      else
        kept.Enqueue(std::move(pair));
    }
    queue_->Pairs = std::move(kept);
  }
}

// The message goes behind those already waiting: with A queued, Send(B) delivers A and then B
// before returning.
void TXCustomEngine::Send(RootObject* target, XRef<IXMessage> message) {
  {
    std::lock_guard lock(queue_->Monitor());
    queue_->Pairs.Enqueue(XQueuedMessage{target, std::move(message)});
  }
  Flush();
}

void TXCustomEngine::Post(RootObject* target, XRef<IXMessage> message) {
  {
    std::lock_guard lock(queue_->Monitor());
    queue_->Pairs.Enqueue(XQueuedMessage{target, std::move(message)});
  }
  const XWindowHandle window = GetHandle();
  // Without a window, the message only waits for the next Send or Flush.
  if (window != 0) WindowSystem().PostMessage(window, kWmEngineFlush, 0, 0);
}

std::int32_t TXCustomEngine::QueuedCount() {
  std::lock_guard lock(queue_->Monitor());
  return queue_->Pairs.Count();
}

void TXCustomEngine::Flush() {
  for (;;) {
    XQueuedMessage pair;
    {
      std::lock_guard lock(queue_->Monitor());
      // The lock is held only to take one message, so a handler may Send, Post or cancel on this
      // engine; the message is taken before delivery, so one whose handler throws is not delivered
      // again.
      if (queue_->Pairs.Empty()) return;
      pair = queue_->Pairs.Dequeue();
    }
    Deliver(pair);
  }
}

void TXCustomEngine::Deliver(XQueuedMessage& pair) {
  if (pair.Target == nullptr || !pair.Message) return;
  if (IXNotification* notification = pair.Message->AsNotification()) {
    if (IXObservable* observable = pair.Target->AsObservable()) {
      observable->Notify(XRef<IXNotification>(notification));
      return;
    }
  }
  // A notification whose target is not observable also reaches this check; a message that fits
  // neither case is dropped.
  if (dynamic_cast<IXGearCommand*>(pair.Message.Get()) != nullptr) {
    if (auto* gearable = dynamic_cast<IXGearable*>(pair.Target)) gearable->Execute(*pair.Message);
  }
}

IXGear* TXCustomEngine::FindGear(const std::string& name) {
  for (IXGear* gear : gears_) {
    if (gear->GetName() == name) return gear;
  }
  return nullptr;
}

IXGearService* TXCustomEngine::FindGearService(const std::string& name) {
  IXGear* gear = FindGear(name);
  return gear != nullptr ? gear->GetService() : nullptr;
}

void TXCustomEngine::Start() {
  for (IXGear* gear : gears_) gear->Start();
}

void TXCustomEngine::Stop() {
  for (IXGear* gear : gears_) gear->Stop();
}

XWindowHandle TXCustomEngine::GetHandle() const { return handle_ != nullptr ? handle_->GetHandle() : 0; }

void TXCustomEngine::WndProc(XWindowMessage& message) {
  if (message.Msg != kWmEngineFlush) {
    WindowSystem().DefWindowProc(message);
    return;
  }
  // One flush serves every wake-up that is still waiting.
  XWindowMessage waiting;
  for (;;) {
    // Each peek removes one waiting wake-up for this window; a quit met on the way is posted again
    // with its code, so the message loop still ends.
    const XPeekResult found = WindowSystem().PeekWindowMessage(message.Window, kWmEngineFlush, waiting);
    if (found == XPeekResult::kNone) break;
    if (found == XPeekResult::kQuit) {
      WindowSystem().PostQuitMessage(static_cast<int>(waiting.WParam));
      break;
    }
  }
  // A single Flush empties the whole queue, so the wake-ups removed above lose no message.
  Flush();
}

TXHandleManager::TXHandleManager(XWindowProcedure procedure)
    : wnd_(WindowSystem().AllocateHWnd(std::move(procedure))) {}

TXHandleManager::~TXHandleManager() {
  if (wnd_ != 0) WindowSystem().DeallocateHWnd(wnd_);
}

void TXEngine::Initialize() {
  TXCustomEngine::Initialize();
  // The window procedure calls the virtual WndProc through this engine, and the destructor frees
  // the window before the engine's base parts are destroyed.
  handle_manager_.reset(XCreate<TXHandleManager>([this](XWindowMessage& message) { WndProc(message); }));
  SetHandle(handle_manager_.get());
}

TXEngine::~TXEngine() {
  // The handle is cleared before the window is freed, so GetHandle answers 0 rather than a freed
  // window.
  SetHandle(nullptr);
  handle_manager_.reset();
}

}  // namespace kestrom
