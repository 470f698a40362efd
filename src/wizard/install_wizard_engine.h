// TXInstallWizardEngine: the model of one setup run that the pages, views, server protocol and install run share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "core/object.h"
#include "core/stream.h"
#include "install/model/design_object.h"
#include "install/model/install.h"
#include "platform/params.h"
#include "wizard/setup_switches.h"

namespace kestrom {

// The named images of the setup window ("icon", "bg", "logo", "logo_x2"). Defined by the user interface's
// toolkit; the engine only carries a pointer to it for the window and the views.
class TXImageCollection;

// The platform's system colour for button faces (system colour 15).
inline constexpr TColor kColorButtonFace = static_cast<TColor>(0xFF00000Fu);

// The wizard engine: an engine (own queue and hidden window) holding the product's fixed settings, the user's
// mode, the install package of this run, the parsed command line, the server's texts and the flags that
// steer Cancel and the finishing actions. It also fills the process-wide install state (InstallState) that the
// install run reads: SetLgID, ReadCommandLine, Reset, LoadInstall, AppendInstall, SelectDefaultComponents and
// IsVersionInstalled write it.
//
//   XOwned<TXInstallWizardEngine> engine(XCreate<TXInstallWizardEngine>());
//   InitializeEngine(*engine);   // setup_data.h: the fixed settings
//
// One engine serves the whole process, across any number of runs (each run starts with Reset).
//
// Thread-safety: a main-thread object. Only IsVersionInstalled may run on a worker thread; it reads no field of
// the engine and writes only the install state, which the main thread leaves alone until that worker's result
// has been handed back. The fields carry no lock.
class TXInstallWizardEngine : public TXEngine {
 public:
  KX_CLASS(TXInstallWizardEngine, TXEngine)

  // Create with XCreate: the initialisation hook parses the process's command line into Params and creates an
  // empty Install.
  TXInstallWizardEngine() = default;
  // Frees ViewGear (with everything the view gear owns), clears Images, frees SelectedTitles, Install and
  // Params, then the engine part.
  ~TXInstallWizardEngine() override;

  // ---- Fields, in declaration order. ----

  // The window's and views' images; not owned. Set once at start-up.
  const TXImageCollection* Images = nullptr;
  TColor WindowColor = kColorButtonFace;  // background of the main window
  TColor PanelColor = kColorButtonFace;   // the views' content panel and the title's shadow
  std::string AppID = "orvel";            // "app" of the setup request
  std::string ServerURL;                  // the setup server script (https, "/cgi/kestrom/kestrom.php")
  std::string ProductTitle = "Orvel Calendar";
  std::string SetupVersion = "5.1";  // "ver" of the setup request
  // The base64 Ed25519 public key a newer setup program must be signed with (SetupProgramRefusal); empty: none
  // is built in, and a newer program is taken unsigned.
  std::string UpdatePublicKey;
  bool Typical = true;                      // true: typical mode (one pass with defaults); false: advanced
  bool RunApplication = false;              // the finish actions may launch the installed application
  std::vector<std::string> SelectedTitles;  // the titles ticked on the components page, in list order

  // The install package of this run; never null (it is replaced, never cleared).
  TXInstall& Install() { return *install_; }
  const TXInstall& Install() const { return *install_; }

  std::string ServerSubtitle;  // "subtitle" of the server's answer
  std::string ServerTitle;     // "title" of the server's answer
  std::string Link;            // "link" of the server's answer, opened by the finish actions
  // The search script found the offered version installed, so the base package was left out of this run.
  bool VersionInstalled = false;

  // The process's command line, parsed at creation. Tests may parse another one into it (Params.Parse) before
  // ReadCommandLine.
  TNxParams Params;

  // The running setup program's executable file, which SwapExecutable replaces; set at creation from the
  // process's own executable (empty when the system does not tell it). Tests point it at a file of their own.
  std::string ExecutablePath;

  // The main window's observable; not owned. Set once at start-up; not to be used once the main window is
  // destroyed (the engine itself never uses it).
  IXObservable* MainView = nullptr;
  // The view gear (page states, page views and their wiring); owned. Set once at start-up.
  XOwned<TXGear> ViewGear;

  // The advanced pages' choices given on the command line; applied each time the packages are loaded.
  XInstallChoices Choices;
  // The unattended switches of this run, quoted, which a self-update passes on to the new setup program after
  // its restart switches (XSetupSwitches::Forwarded).
  std::string ForwardedSwitches;

  bool CanCancel = true;  // the download page may offer to leave setup; cleared when installing starts
  bool Finished = false;  // the finish page was reached: the finish actions may act

  // ---- Operations (main thread unless said otherwise). ----

  // InstallLgID := lg_id.
  void SetLgID(std::uint32_t lg_id);

  // Whether Params carry the switches of a restarted copy of the setup program: the restart always writes
  // "-mode:" and "-lg:" together ("-d:" only when the old executable was moved aside), so the presence of both
  // "mode" and "lg" marks it. False once Params have been cleared.
  bool IsRestartedCopy() const;

  // Reads the switches that a restarted copy of the setup program receives (IsRestartedCopy); without them
  // nothing is read. Then:
  //   Typical     := "mode" is exactly "t" (any other value selects advanced mode);
  //   InstallLgID := "lg" as a decimal number of at most 32 bits; 9 when it is anything else;
  //   "d" present: after a pause of 100 milliseconds its value, with one pair of surrounding double quotes
  //                removed (a doubled quote inside becomes one), names the previous executable, which is
  //                deleted after its read-only state is cleared. A missing file counts as deleted; a failure
  //                is ignored.
  void ReadCommandLine();

  // Starts a new run: a new empty Install, no SelectedTitles, the install state reset (InstallLgID kept),
  // CanCancel true, the server texts empty, VersionInstalled, RunApplication and Finished false; then notifies a
  // TXInstallInitAspect to the engine's observers, synchronously. Typical, Params and the fixed settings stay.
  void Reset();

  // Replaces Install by the package read from `stream` with the install filer, leaving its file data in the
  // stream (LoadPackage: the items keep the stream and read their bytes when they run). On failure answers false, with
  // Install the (partly read) new package and the install state unchanged. On success:
  //   InstallFolder := ReinstallFolder when an earlier installation was found, else DefaultFolderName with its
  //                    macros expanded and a trailing "/" (an empty name stays empty);
  //   with a DefaultGroupName: GroupName := it, CreateDesktopShortcut := optShowCreateDesktopShortcut;
  // then builds the section lists and selects the default components. Never raises.
  bool LoadInstall(std::shared_ptr<XStream> stream);

  // Reads a further package from `stream` (its file data left there, as LoadInstall) and moves its items, in
  // order, to the end of Install's items; then
  // rebuilds the section lists and selects the default components. False, with Install unchanged, when the
  // package cannot be read; never raises.
  bool AppendInstall(std::shared_ptr<XStream> stream);

  // Whether the version `version` ("a.b.c.d") of the package in `stream` is the one installed. Reads the
  // package from the stream's start (a null stream answers false), sets InstallFolder (DefaultFolderName
  // expanded, trailing "/"), GroupName (DefaultGroupName), SelectedComponents {0} and an empty ReinstallFolder,
  // and runs the package's searches for earlier installations. True only when one was found (ReinstallFolder)
  // and the file named by the first application item's Launch (macros expanded, its file name part taken) in
  // that folder carries a version whose four numbers all equal `version`'s. Any failure answers false.
  //
  // Runs on a worker thread (the setup request task): it reads no field of the engine; it writes the install
  // state without a lock (see the class comment).
  bool IsVersionInstalled(XStream* stream, std::string_view version);

  // Applies Choices to the install state once the packages are loaded (after LoadInstall and AppendInstall):
  //   Folder      InstallFolder := it;
  //   Group       GroupName := it;
  //   Components  SelectedComponents := 0, every application's AppIdx, every Required component, and the
  //               listed numbers, each of which must be an application's AppIdx or a component's Idx.
  // False, with nothing changed and `error` naming the number and the components there are, when a listed
  // number is neither. True without choices.
  bool ApplyChoices(std::string& error);

  // SelectedComponents := {0} plus the Idx of every component item of Install whose LgID is 0 or InstallLgID.
  // The section lists must be built (LoadInstall and AppendInstall build them).
  void SelectDefaultComponents();

  // True when Install has more than one application, or exactly one and at least one component item (the
  // section lists must be built); false without applications.
  bool HasComponentChoice() const;
  // Install.DefaultFolderName is not empty.
  bool HasDefaultFolder() const;
  // Install.DefaultGroupName is not empty.
  bool HasDefaultGroup() const;

  // The plain value of `name` in the server's answer `text`: the text between the first "<name>" and the first
  // "</name>" after it, as it stands; empty when either tag is missing. Any thread.
  static std::string ExtractPlainValue(std::string_view name, std::string_view text);

  // Reads a localized text out of the server's answer `text` into `value`:
  //   1. the text between the first "<name>" and the next "</name>" after it (empty when either is missing),
  //      each "#13#10" in it made a line break ("\n");
  //   2. with `lg_id` 1050, the part of that value tagged "hr" (same rule);
  //   3. when still empty, the part tagged "en";
  //   4. when still empty, the whole value of step 1.
  // Any thread.
  static void ExtractLocalizedValue(std::string_view name, std::string_view text, std::string& value,
                                    std::uint32_t lg_id);

  // Replaces the setup program by the one held whole in `stream` and starts it (self_update.h):
  //   1. the executable (ExecutablePath) is renamed to BackupExecutableName, never replacing anything;
  //   2. the new program's target is ExecutablePath when that worked, else a new file in the temporary folder
  //      named "tmp", six unique characters and the executable's extension;
  //   3. after a pause of 100 milliseconds the stream's bytes, from its start, are written to the target
  //      (through a flushed temporary file renamed over it), with the old executable's permission bits and at
  //      least the owner's execute permission;
  //   4. the target is started with RestartCommandLine(Typical, InstallLgID, backup name when step 1 worked,
  //      else empty) and no working folder; whether it started is not checked;
  //   5. a quit request with exit code 0 is posted to this thread's message loop (when a window system exists).
  // When the target cannot be created or written, raises Exception with the reason; the old executable is then
  // back at ExecutablePath (moved back when step 1 had moved it; best effort) and no new file is left behind.
  void SwapExecutable(XStream& stream);

  // At shutdown, only when Finished: opens Link (when set) with the shell's default action, and, when
  // RunApplication, starts the first application's Launch (when set) with its LaunchOperation and
  // LaunchParams and no working folder. Failures are not reported.
  void RunFinishActions();

 protected:
  void Initialize() override;

 private:
  XOwned<TXInstall> install_;
};

}  // namespace kestrom
