// The product's fixed settings: server URL from the build and the environment, and the title per language.
#include "wizard/setup_data.h"

#include <cstdlib>
#include <string_view>

#include "lang/language_handlers.h"
#include "lang/lg.h"
#include "wizard/install_wizard_engine.h"

// The build passes the host (CMake cache variable KESTROM_SETUP_SERVER_HOST) as a string literal.
#ifndef KESTROM_SETUP_SERVER_HOST
#error "KESTROM_SETUP_SERVER_HOST must be defined by the build"
#endif

namespace kestrom {

namespace {

// Only language 1050 selects the Croatian initializer in InitializeLg; every other language id
// falls back to English.
constexpr std::uint32_t kCroatianLgID = 1050;
constexpr const char* kServerOverrideVariable = "KESTROM_SETUP_SERVER";

// The English and Croatian initializers assign the same ProductTitle, so for now the language only
// decides which of the two runs.
void InitializeEn(TXInstallWizardEngine& engine) { engine.ProductTitle = "Orvel Calendar"; }

void InitializeHr(TXInstallWizardEngine& engine) { engine.ProductTitle = "Orvel Calendar"; }

// The callback gets back the engine pointer that InitializeEngine registered as the untyped
// component, so it must be unregistered (FinalizeEngine) before that engine is freed.
void LanguageHandler(void* component) { InitializeLg(*static_cast<TXInstallWizardEngine*>(component)); }

}  // namespace

std::string SetupServerURL() {
  // Adjacent literals join at compile time, so the build macro has to expand to a string literal.
  std::string base = "https://" KESTROM_SETUP_SERVER_HOST;
  if (const char* override_base = std::getenv(kServerOverrideVariable);
      override_base != nullptr && *override_base != '\0') {
    base = override_base;
    while (!base.empty() && base.back() == '/') base.pop_back();
  }
  return base + kSetupServerScriptPath;
}

void InitializeEngine(TXInstallWizardEngine& engine) {
  engine.WindowColor = kColorButtonFace;
  engine.PanelColor = kColorButtonFace;
  engine.SetupVersion = "5.1";
  engine.AppID = "orvel";
  engine.ServerURL = SetupServerURL();
  // FinalizeEngine must pass the same handler and engine pair for the unregistration to match.
  RegisterLanguageHandler(&LanguageHandler, &engine);
}

void InitializeLg(TXInstallWizardEngine& engine) {
  if (GlobalLg().GetLgID() == kCroatianLgID)
    InitializeHr(engine);
  else
    InitializeEn(engine);
}

void FinalizeEngine(TXInstallWizardEngine& engine) { UnregisterLanguageHandler(&LanguageHandler, &engine); }

}  // namespace kestrom
