// The product's fixed settings of the wizard engine: setup version, application id, server URL, colours, title.
#pragma once

#include <string>

namespace kestrom {

class TXInstallWizardEngine;

// The path of the setup server script on its host.
inline constexpr const char* kSetupServerScriptPath = "/cgi/kestrom/kestrom.php";

// The setup server script's URL: "https://" + the host chosen at build time + kSetupServerScriptPath.
//   - The host is the CMake cache variable KESTROM_SETUP_SERVER_HOST (default "setup.kestrom.example").
//   - The environment variable KESTROM_SETUP_SERVER, when set and not empty, replaces the whole base (scheme,
//     host and port, e.g. "http://127.0.0.1:8080"; a trailing "/" is dropped), so that tests and demonstrations
//     can talk to a local server.
// Any thread that does not race with changes of the environment.
std::string SetupServerURL();

// Gives `engine` its fixed settings: WindowColor and PanelColor the button-face colour, SetupVersion "5.1",
// AppID "orvel", ServerURL (SetupServerURL), and registers the language handler that sets ProductTitle for the
// current language ("Orvel Calendar" in English and in Croatian). Registering calls the handler at once unless
// language notification is suspended. The window's Images are the start-up's to set. Main thread.
void InitializeEngine(TXInstallWizardEngine& engine);

// The language handler's work: ProductTitle for the current language (GlobalLg), Croatian for language 1050,
// English otherwise. Main thread.
void InitializeLg(TXInstallWizardEngine& engine);

// Unregisters the language handler that InitializeEngine registered for `engine` (when the setup data go,
// before the engine is freed). Harmless when none is registered. Main thread.
void FinalizeEngine(TXInstallWizardEngine& engine);

}  // namespace kestrom
