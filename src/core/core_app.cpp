// The application engine's window procedure and the application core.
#include "core/core_app.h"

#include <atomic>
#include <chrono>
#include <cmath>

#include "core/aspects.h"

namespace kestrom {

namespace {
// Atomic so that Instance can be read from any thread, as the clock operations allow.
std::atomic<TXVoCoreApp*> g_instance{nullptr};
}  // namespace

void TXAppEngine::WndProc(XWindowMessage& message) {
  // Hooks run in list order, before the quit and time-change handling and before the base
  // procedure, and receive the message by reference.
  for (std::int32_t i = 0; i < WindowHooks.Count(); ++i) WindowHooks.Get(i)(message);
  if (message.Msg == kWmQuit) {
    if (app_ != nullptr) app_->Terminating();
  } else if (message.Msg == kWmTimeChange) {
    Notify(XMakeNotification<TXSystemTimeChangedAspect>(this));
  }
  TXEngine::WndProc(message);
}

TXVoCoreApp* TXVoCoreApp::Instance() { return g_instance.load(std::memory_order_acquire); }

void TXVoCoreApp::Initialize() {
  TXInitializableObject::Initialize();
  engine_.reset(XCreate<TXAppEngine>(this));
  TXVoCoreApp* expected = nullptr;
  // Registers this core only when none is registered, so a second core never replaces the first as
  // Instance.
  g_instance.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
}

TXVoCoreApp::~TXVoCoreApp() {
  TXVoCoreApp* expected = this;
  // Clears the registration only when it still names this core; destroying an unregistered core
  // leaves the registered one in place.
  g_instance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void TXVoCoreApp::Terminating() {
  if (terminating_sent_) return;
  terminating_sent_ = true;
  engine_->Notify(XMakeNotification<TXAppTerminatedAspect>(this));
}

TDateTime TXVoCoreApp::Now() const { return LocalDateTime(std::chrono::system_clock::now()); }

TDateTime TXVoCoreApp::NowUTC() const { return TimePointToDateTime(std::chrono::system_clock::now()); }

TDateTime TXVoCoreApp::Today() const { return std::floor(Now()); }

TDateTime TXVoCoreApp::TimeOfDay() const {
  const TDateTime now = Now();
  return now - std::floor(now);
}

std::uint32_t TXVoCoreApp::Ticks() const {
  const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count());
}

// Unsigned subtraction survives a wrap of the 32-bit count: a start of 4294967290 and a current
// count of 10 give 16.
void TXVoCoreApp::ElapsedTicks(std::uint32_t& ticks) const { ticks = Ticks() - ticks; }

}  // namespace kestrom
