// The program's executable and data folder macros, its mutexes and the inter-application request.
#include "platform/vo_app.h"

#include <atomic>

#include "core/aspects.h"
#include "platform/app_windows.h"
#include "platform/expander.h"
#include "platform/file_version.h"
#include "platform/own_executable.h"
#include "platform/registered_messages.h"

namespace kestrom {

namespace {

// Set only by the first object's AfterCreate and cleared only by that object's destructor; both
// use compare_exchange, so a second instance never displaces the first.
std::atomic<TXVoApp*> g_instance{nullptr};

// `owner` is the TXVoApp registered in AfterCreate; the destructor unregisters it before the
// object goes.
std::string ExpandThrough(void* owner, const std::string& text) {
  return static_cast<const TXVoApp*>(owner)->ExpandMacros(text);
}

}  // namespace

TXVoApp::TXVoApp() {
  exe_name_ = OwnExecutablePath();
  // The folder keeps its "/": "/opt/x/bin/app" gives "/opt/x/bin/"; a path without "/" gives
  // empty.
  const std::size_t slash = exe_name_.rfind('/');
  exe_folder_ = slash == std::string::npos ? std::string() : exe_name_.substr(0, slash + 1);
}

TXVoApp::~TXVoApp() {
  UnregisterExpander(&ExpandThrough, this);
  if (window_published_ && hooked_engine_ != nullptr) {
    UnpublishWindow(hooked_engine_->GetHandle());
    SetApplicationWindow(0);
  }
  // The hook is removed only while the core app still exists and its engine is the one hooked
  // here.
  if (hooked_engine_ != nullptr && TXVoCoreApp::Instance() != nullptr &&
      TXVoCoreApp::Instance()->Engine() == hooked_engine_) {
    const std::int32_t index = hooked_engine_->WindowHooks.IndexOf(XWindowHook::Of<&TXVoApp::OnEngineMessage>(this));
    if (index >= 0) hooked_engine_->WindowHooks.Delete(index);
  }
  TXVoApp* expected = this;
  g_instance.compare_exchange_strong(expected, nullptr);
}

TXVoApp* TXVoApp::Instance() { return g_instance.load(std::memory_order_acquire); }

void TXVoApp::AfterCreate() {
  TXInitializableObject::AfterCreate();
  // Registration follows the base AfterCreate; activate_message_ is set before the hook is added,
  // so OnEngineMessage always has it to compare.
  TXVoApp* expected = nullptr;
  g_instance.compare_exchange_strong(expected, this);
  RegisterExpander(&ExpandThrough, this);
  activate_message_ = RegisterWindowMessage(kActivateApplicationMessage);
  if (TXVoCoreApp* core = TXVoCoreApp::Instance()) {
    // Without a core app hooked_engine_ stays null, so PublishApplicationWindow answers false and
    // OnEngineMessage ignores everything.
    hooked_engine_ = core->Engine();
    hooked_engine_->WindowHooks.Add(XWindowHook::Of<&TXVoApp::OnEngineMessage>(this));
  }
}

void TXVoApp::SetDataFolder(const std::string& folder) {
  data_folder_ = folder;
  // An empty folder stays empty, so "<data>" expands to nothing; "/x" becomes "/x/".
  if (!data_folder_.empty() && data_folder_.back() != '/') data_folder_ += '/';
}

std::string TXVoApp::Version() const { return GetFileVersion(exe_name_).ToString(); }

bool TXVoApp::AddMutex(const std::string& name) {
  std::unique_ptr<XNamedMutex> mutex = XNamedMutex::Create(name);
  // A mutex that cannot be made is not kept, and nothing is added to mutexes_.
  if (!mutex) return false;
  mutexes_.push_back(std::move(mutex));
  return true;
}

bool TXVoApp::PublishApplicationWindow(const std::string& title) {
  if (hooked_engine_ == nullptr) return false;
  window_published_ = PublishWindow(hooked_engine_->GetHandle(), kUtilWindowClass, title);
  return window_published_;
}

std::string TXVoApp::ExpandMacros(const std::string& text) const {
  // Each macro is replaced over the previous result: "<exe>" first, then "<exen>", then "<data>".
  std::string result = ReplaceMacro(text, "<exe>", exe_folder_);
  result = ReplaceMacro(result, "<exen>", exe_name_);
  return ReplaceMacro(result, "<data>", data_folder_);
}

void TXVoApp::OnEngineMessage(XWindowMessage& message) {
  if (activate_message_ == 0 || message.Msg != activate_message_ || hooked_engine_ == nullptr) return;
  // LParam is cut to 32 bits and passed on as the request value; WParam picks the request, and any
  // other is ignored.
  const auto value = static_cast<std::int32_t>(message.LParam);
  switch (message.WParam) {
    case kRequestActivate: hooked_engine_->Notify(XMakeNotification<TXAppCustomActivateAspect>(this, value)); break;
    case kRequestOpen: hooked_engine_->Notify(XMakeNotification<TXAppOpenAspect>(this, value)); break;
    case kRequestTerminate: hooked_engine_->Notify(XMakeNotification<TXAppTerminateAspect>(this)); break;
    default: break;
  }
}

}  // namespace kestrom
