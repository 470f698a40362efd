// IXViewOwner and IXClosableWindow: what the wizard asks of the window that hosts it.
#pragma once

#include "core/interface.h"
#include "core/object.h"

namespace kestrom {

class TXCustomFrame;

// Implemented by the window that hosts the wizard (beside IXVCLWizardDock): it takes ownership of every page view
// the view gear creates, and frees them when it is destroyed, before the engine and its page states.
// Thread-safety: main thread only.
class IXViewOwner : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{6A0E2D1B-3C55-4F6E-9A71-5B2C8E4D7F10}");
  // Takes `view` and answers it (still valid while the owner lives).
  virtual TXCustomFrame* AdoptView(XOwned<TXCustomFrame> view) = 0;
};

// Implemented by the program's main window: closing it ends the program (the main loop ends after the current
// message). Page states close it when the user leaves setup from the welcome or finish page.
// Thread-safety: main thread only.
class IXClosableWindow : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{0F3B7C2E-8D41-4A6B-B5E9-2C7D1A9E4F63}");
  virtual void Close() = 0;
};

}  // namespace kestrom
