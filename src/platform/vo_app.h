// TXVoApp: the program's own executable, its data folder and macros, its mutexes, and the inter-application
// request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/core_app.h"
#include "core/object.h"
#include "platform/named_mutex.h"

namespace kestrom {

// Created once at start-up, after TXVoCoreApp. Its expander replaces "<exe>" (the executable's folder, with a
// trailing "/"), then "<exen>" (the executable's full path), then "<data>" (the data folder; empty until it is
// set). It watches the application engine's window for the registered "KelmActivateApplication" message and
// publishes its requests to the application engine's observers: wParam 0 as TXAppCustomActivateAspect, 1 as
// TXAppOpenAspect (both with lParam as Value), 2 as TXAppTerminateAspect.
// Thread-safety: created, used and destroyed on the main thread; the macro values may be read from any thread
// once start-up is over.
class TXVoApp : public TXInitializableObject {
 public:
  KX_CLASS(TXVoApp, TXInitializableObject)

  TXVoApp();
  ~TXVoApp() override;

  // The instance alive, or null.
  static TXVoApp* Instance();

  const std::string& ExeFolder() const { return exe_folder_; }
  const std::string& ExeName() const { return exe_name_; }
  const std::string& DataFolder() const { return data_folder_; }
  // Sets the data folder; a trailing "/" is added when missing (an empty folder stays empty).
  void SetDataFolder(const std::string& folder);

  // The file version of the program's own executable, printed ("5.1.0.212").
  std::string Version() const;

  // Takes and keeps the named mutex `name` for the rest of the run; false when another holds it.
  bool AddMutex(const std::string& name);

  // Makes the application engine's window a "TPUtilWindow" top-level window titled `title`, so that an
  // installer can ask this application to close. False when it cannot be published.
  bool PublishApplicationWindow(const std::string& title);

  // The number of the registered "KelmActivateApplication" message (0 when it could not be registered).
  std::uint32_t ActivateMessage() const { return activate_message_; }

  // This object's expander: the three macros replaced in order.
  std::string ExpandMacros(const std::string& text) const;

 protected:
  void AfterCreate() override;

 private:
  void OnEngineMessage(XWindowMessage& message);

  std::string exe_folder_;
  std::string exe_name_;
  std::string data_folder_;
  std::vector<std::unique_ptr<XNamedMutex>> mutexes_;
  std::uint32_t activate_message_ = 0;
  TXAppEngine* hooked_engine_ = nullptr;
  bool window_published_ = false;
};

}  // namespace kestrom
