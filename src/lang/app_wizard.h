// TXAppWizard: the language manager (packs, the shown list, choosers, activation) and the application-start
// services (data folder, settings, registry values "LgID" and "DataFolder", card and demo modes).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/component.h"
#include "core/stream.h"
#include "lang/language_chooser.h"
#include "lang/lg_pack.h"
#include "lang/locale_id_list.h"
#include "persistence/object_document.h"

namespace kestrom {

class TXAppWizard;
using XAppWizardEvent = std::function<void(TXAppWizard& sender)>;

// The optional settings object of an application: a language id and a file name, loaded and saved as a whole
// by file name (the wizard uses LoadPersistentFile and SavePersistentFile, persistence/object_document.h). Its
// class and file format are the application's (the program leaves them open).
class XAppSettings : public XStreamPersistable {
 public:
  virtual std::uint32_t SettingsLgID() const = 0;
  virtual void SetSettingsLgID(std::uint32_t lg_id) = 0;
  // The settings file, with path macros ("<data>settings.xml"); empty: no file.
  virtual std::string SettingsFileName() const = 0;
  // The wizard's SaveFlag, handed over right before each save.
  virtual void SetSaveFlag(bool /*flag*/) {}
};

// The application's language manager and start-up services. There is one per process: constructing it makes
// it Instance(), freeing it clears that. The setup program does:
//
//   wizard->SetAppID(111); wizard->SetAppVer(510);
//   wizard->AddLanguageStream(english_box->Data()->DataStream());   // built-in packs, kept alive by their boxes
//   wizard->AddLanguageStream(croatian_box->Data()->DataStream());
//   wizard->SelectLanguage(0);                                      // English: language id 9 sorts first
//   wizard->AttachLanguageControl(locale_box);                      // the main window's chooser
//
// Packs: every pack added (owned, in the order added); a pack whose LgID is there already is refused. Shown:
// the packs offered to the user (not owned), rebuilt whenever a pack is added: the packs named by LocaleFilter
// (all when that names none), the default language id 9 first, the others by Name without regard to case.
// Controls: the attached choosers (not owned: a chooser that goes away first must be detached).
//
// The start services (Run, Start, Finish and the steps they call) are present as the application start needs them; the
// setup program does not call them. Registry values live under HKEY_CURRENT_USER "Software\<RegKey>" and are
// neither read nor written while RegKey is empty; registry and settings-file failures are ignored.
//
// Thread-safety: main thread only.
class TXAppWizard : public TXComponent {
 public:
  KX_CLASS(TXAppWizard, TXComponent)

  explicit TXAppWizard(TXComponent* owner = nullptr);
  ~TXAppWizard() override;

  // The wizard of the process, or null.
  static TXAppWizard* Instance();

  static void DescribeProperties(XPropertyBuilder<TXAppWizard>& p);

  // ---- Published properties and events. ----
  const std::string& RegKey() const { return reg_key_; }
  void SetRegKey(const std::string& value) { reg_key_ = value; }
  const std::string& DataExt() const { return data_ext_; }
  void SetDataExt(const std::string& value) { data_ext_ = value; }
  bool AllowReadOnly() const { return allow_read_only_; }
  void SetAllowReadOnly(bool value) { allow_read_only_ = value; }
  // The folder dialog component (not owned). TXComponent has no free notification yet, so whoever frees the
  // dialog first must clear this; the setup program never sets it.
  TXComponent* FolderDlg() const { return folder_dlg_; }
  void SetFolderDlg(TXComponent* dialog) { folder_dlg_ = dialog; }

  XAppWizardEvent OnInitApp;
  XAppWizardEvent OnStartApp;
  XAppWizardEvent OnLoadIni;
  XAppWizardEvent OnSaveIni;
  XAppWizardEvent OnLoadData;
  XAppWizardEvent OnSaveData;
  XAppWizardEvent OnLanguageChanged;

  // ---- Run-time fields. ----
  std::uint32_t AppID() const { return app_id_; }
  void SetAppID(std::uint32_t value) { app_id_ = value; }
  std::uint32_t AppVer() const { return app_ver_; }
  void SetAppVer(std::uint32_t value) { app_ver_ = value; }
  TXLgHeaderList& Packs() { return packs_; }
  const TXLgHeaderList& Shown() const { return shown_; }
  const std::vector<XLanguageChooser*>& Controls() const { return controls_; }
  // Empty after construction. Changing it does not rebuild Shown by itself: call RebuildLanguageList.
  TXLocaleIDStringList& LocaleFilter() { return locale_filter_; }
  // 9 after construction. After each activation it holds the activated language's id (our choice, see
  // SelectLanguage).
  std::uint32_t PreferredLgID() const { return preferred_lg_id_; }
  void SetPreferredLgID(std::uint32_t value) { preferred_lg_id_ = value; }
  // Not owned; null in the setup program.
  XAppSettings* Settings() const { return settings_; }
  void SetSettings(XAppSettings* settings) { settings_ = settings; }
  bool FirstRun() const { return first_run_; }
  bool ReadOnlyData() const { return read_only_data_; }
  // True after construction.
  bool SaveFlag() const { return save_flag_; }
  void SetSaveFlag(bool value) { save_flag_ = value; }

  // ---- Languages. ----
  // When `stream` is not empty: loads a pack header from it (TXLgFiler mode 1, this AppID and AppVer). When
  // that succeeds and Packs has no pack with its LgID, the header's Source := `stream` (which must outlive the
  // wizard), it is appended to Packs and Shown and the list is rebuilt; true then. Otherwise the header is
  // discarded and the result is false.
  bool AddLanguageStream(XStream& stream);
  // The same for a pack file: the header's FileName := `file_name` (the file is read again when selected).
  bool AddLanguageFile(const std::string& file_name);
  // Does nothing while language notification is suspended. Otherwise rebuilds Shown (see the class comment;
  // a filter entry naming a pack that is shown already adds nothing) and refills every attached chooser.
  void RebuildLanguageList();
  // Appends `control` to Controls and fills it.
  void AttachLanguageControl(XLanguageChooser& control);
  // Removes `control` from Controls and takes back its pick handler.
  void DetachLanguageControl(XLanguageChooser& control);
  // Skipped while notification is suspended. Replaces the chooser's entries by one per Shown pack; a menu
  // checks the entry of the current language (GlobalLg().GetLgID()); a combo box selects it, or its first entry
  // when none matches; the pick handler is set to LanguageControlChanged.
  void FillLanguageControl(XLanguageChooser& control);
  // A chooser reports the user's pick. Ignored while notification is suspended; a non-negative index is
  // passed to SelectLanguage.
  void LanguageControlChanged(std::int32_t index);
  // Activates Shown entry `index` (nothing happens, false, outside Shown):
  //   1. language notification is suspended;
  //   2-3. a TXLgProject (this AppID and AppVer) is loaded from the pack's Source, else from its FileName;
  //   4. when that fails, from the first Shown pack with a Source (the first built-in pack), whose index is
  //      used from here on;
  //   5. the global TXLg is emptied, gets the project's binary items and loads its word table;
  //   6. OnLanguageChanged; PreferredLgID := the new language's id;
  //   7. every attached chooser marks the index (a failure stops the marking);
  //   8. notification resumes with notify set: every language handler runs once, in registration order.
  // Failures in 2 to 6 are swallowed. When no pack could be loaded at all, the global TXLg keeps the language
  // it had and the choosers mark that language's entry. The result is whether a pack was loaded.
  bool SelectLanguage(std::int32_t index);
  // Selects the Shown entry whose LgID is PreferredLgID, or entry 0 when there is none.
  bool SelectPreferredLanguage();

  // ---- Application start (not called by the setup program). ----
  // InitApp; InitDataFolder; when that succeeds, LoadSettings, SelectPreferredLanguage, and LoadData 100 ms
  // later (through the delayed call, see SetDelayedCall). The result is InitDataFolder's.
  bool Run();
  // OnStartApp, then Run.
  bool Start();
  // OnSaveData, SaveSettings, then the data folder stored in the registry (not in card or demo mode).
  void Finish();
  // OnInitApp; true.
  bool InitApp();
  // OnLoadData.
  void LoadData();
  // With a Settings object that has a file name: resets it; a registry "LgID" other than 0 goes into it; the
  // file (path macros expanded) is loaded when it exists, else FirstRun is set; a language id it then holds
  // becomes PreferredLgID. Without one, demo mode sets FirstRun. Finally OnLoadIni.
  void LoadSettings();
  // Outside demo mode the current language id is written to the registry "LgID"; OnSaveIni; with a Settings
  // object that has a file name, the current language id is stored in it and it is saved to the expanded file
  // name (through a ".tmp" file moved over the old one).
  void SaveSettings();
  // Chooses, makes and probes the data folder, in this order: card mode (a "card.ini" in the
  // program's folder whose value "CardMode", trimmed, is a positive integer): the program's folder followed by
  // DataExt; without the switch "/demo": the registry's "DataFolder", else the user's base data folder
  // followed by DataExt (then stored in the registry); with "/demo": the base data folder, "demo/", DataExt.
  // The user's base data folder is $XDG_DATA_HOME (~/.local/share). The folder is created; when a probe file
  // can be created in it ReadOnlyData := false and the result is true; otherwise, with AllowReadOnly and an
  // existing folder, ReadOnlyData := true and true; else false and the data folder is emptied. Card mode and
  // demo mode are remembered process-wide; in either, the registry is neither read nor written for the folder.
  bool InitDataFolder();
  // The data folder (with a trailing "/"), empty until InitDataFolder chose one. Also given to TXVoApp's
  // "<data>" macro when a TXVoApp exists.
  const std::string& DataFolder() const { return data_folder_; }

  // Card mode and demo mode as the last InitDataFolder found them (process-wide).
  static bool CardMode();
  static bool DemoMode();

  // The program's folder (for "card.ini"): this value when set, else TXVoApp's executable folder.
  std::string ProgramFolder() const;
  void SetProgramFolder(const std::string& folder) { program_folder_ = folder; }
  // How Run calls LoadData 100 ms later: `call(delay, procedure)`. The platform loop has no timers yet, so by
  // default the procedure is queued to the main thread (run at once without a window system); the Qt layer
  // installs a timer here.
  using XDelayedCall = std::function<void(std::chrono::milliseconds delay, std::function<void()> procedure)>;
  void SetDelayedCall(XDelayedCall call) { delayed_call_ = std::move(call); }

 private:
  // The registry key of the values ("Software\" + RegKey), empty while RegKey is.
  std::string RegistryKey() const;
  std::uint32_t ReadRegistryLgID() const;
  void WriteRegistryLgID(std::uint32_t lg_id) const;
  std::string ReadRegistryDataFolder() const;
  void WriteRegistryDataFolder(const std::string& folder) const;
  void SetDataFolder(const std::string& folder);
  bool ReadCardMode() const;
  // Marks the chooser entries of `index` (a failure stops the marking).
  void MarkControls(std::int32_t index);
  bool AddLoadedHeader(XOwned<TXLgHeader> header);
  static void Call(const XAppWizardEvent& event, TXAppWizard& sender);

  std::string reg_key_;
  std::string data_ext_;
  bool allow_read_only_ = false;
  TXComponent* folder_dlg_ = nullptr;  // not owned

  std::uint32_t app_id_ = 0;
  std::uint32_t app_ver_ = 0;
  TXLgHeaderList packs_{true};
  TXLgHeaderList shown_{false};
  std::vector<XLanguageChooser*> controls_;
  TXLocaleIDStringList locale_filter_;
  std::uint32_t preferred_lg_id_ = 9;
  XAppSettings* settings_ = nullptr;
  bool first_run_ = false;
  bool read_only_data_ = false;
  bool save_flag_ = true;
  std::string data_folder_;
  std::string program_folder_;
  XDelayedCall delayed_call_;
};

}  // namespace kestrom
