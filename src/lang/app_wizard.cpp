// TXAppWizard: pack registration, the shown list and its choosers, language activation, and the start services.
#include "lang/app_wizard.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/ascii_text.h"
#include "core/window_system.h"
#include "lang/language_handlers.h"
#include "lang/lg.h"
#include "platform/expander.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/params.h"
#include "platform/registry.h"
#include "platform/special_folders.h"
#include "platform/vo_app.h"

namespace kestrom {
namespace {

// The most recently constructed wizard. Instance answers it, and the destructor clears it only
// while it still points to that wizard.
TXAppWizard* g_wizard = nullptr;  // main thread only

// Remembered process-wide by InitDataFolder.
bool g_card_mode = false;
// Both are read by CardMode, DemoMode, LoadSettings, SaveSettings and Finish, so they are
// meaningful only after InitDataFolder has run.
bool g_demo_mode = false;

// Packs with this LgID are moved to the front of the shown list by RebuildLanguageList.
constexpr std::uint32_t kDefaultLanguage = 9;
constexpr const char* kLgIDValue = "LgID";
constexpr const char* kDataFolderValue = "DataFolder";

// A positive decimal integer (optionally signed, as the runtime reads one); false otherwise.
bool IsPositiveInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // The length limit of ten digits comes before accumulating, so `value` cannot overflow. "+12"
  // gives true; "0", "-1" and "2147483648" give false.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value > 0 && value <= 0x7FFFFFFF;
}

// The text of a small file (at most 64 KiB), or nothing when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::unique_ptr<XFileStream> file = XFileStream::Open(path, XFileMode::kOpenRead, XFileShare::kDenyWrite, nullptr);
  if (file == nullptr) return std::nullopt;
  const std::int64_t size = file->Size();
  // A negative size (failure) or one over 64 KiB gives nothing.
  if (size < 0 || size > 64 * 1024) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  // The text is cut to the bytes actually read, so a short read gives a shorter text.
  text.resize(static_cast<std::size_t>(file->Read(text.data(), size)));
  return text;
}

void AssertMainThread() {
  // The check applies only when a window system exists, and it disappears when assertions are
  // disabled.
  assert((!HasWindowSystem() || WindowSystem().IsMainThread()) && "TXAppWizard is main-thread only");
}

}  // namespace

TXAppWizard::TXAppWizard(TXComponent* owner) : TXComponent(owner) {
  AssertMainThread();
  g_wizard = this;
}

TXAppWizard::~TXAppWizard() {
  // The handlers capture `this` (see FillLanguageControl), so they are cleared before the wizard
  // goes away.
  for (XLanguageChooser* control : controls_) control->SetPickHandler({});
  // Destroying an older wizard leaves a newer one's registration in place.
  if (g_wizard == this) g_wizard = nullptr;
}

TXAppWizard* TXAppWizard::Instance() { return g_wizard; }

void TXAppWizard::DescribeProperties(XPropertyBuilder<TXAppWizard>& p) {
  p.String("RegKey", &TXAppWizard::reg_key_);
  p.String("DataExt", &TXAppWizard::data_ext_);
  p.Boolean("AllowReadOnly", &TXAppWizard::allow_read_only_).WithDefault(0);
}

void TXAppWizard::Call(const XAppWizardEvent& event, TXAppWizard& sender) {
  if (event) event(sender);
}

// ---- Languages ----

bool TXAppWizard::AddLoadedHeader(XOwned<TXLgHeader> header) {
  // A second pack with the same LgID is refused, and XOwned destroys its header.
  if (packs_.IndexOfLgID(header->LgID()) >= 0) return false;
  TXLgHeader* added = header.release();
  // The same pointer goes into both packs_ and shown_; `header` no longer owns it.
  packs_.Add(added);
  shown_.Add(added);
  RebuildLanguageList();
  return true;
}

bool TXAppWizard::AddLanguageStream(XStream& stream) {
  AssertMainThread();
  if (stream.Size() <= 0) return false;
  XOwned<TXLgHeader> header(XCreate<TXLgHeader>());
  header->SetAppID(app_id_);
  header->SetAppVer(app_ver_);
  if (!LoadLanguagePack(*header, stream)) return false;
  // Only the stream's address is kept, and SelectLanguage reloads the pack from it later, so the
  // stream has to outlive the pack.
  header->SetSource(&stream);
  return AddLoadedHeader(std::move(header));
}

bool TXAppWizard::AddLanguageFile(const std::string& file_name) {
  AssertMainThread();
  XOwned<TXLgHeader> header(XCreate<TXLgHeader>());
  header->SetAppID(app_id_);
  header->SetAppVer(app_ver_);
  if (!LoadLanguagePackFile(*header, file_name)) return false;
  header->SetFileName(file_name);
  return AddLoadedHeader(std::move(header));
}

void TXAppWizard::RebuildLanguageList() {
  // While notification is suspended, shown_ and the controls keep their current contents.
  if (LanguageNotificationSuspended()) return;
  shown_.Clear();
  // The filter's order is followed. Duplicates, and IDs without a loaded pack, are skipped.
  for (int i = 0; i < locale_filter_.Count(); ++i) {
    const std::int32_t index = packs_.IndexOfLgID(locale_filter_.LocaleID(i));
    if (index >= 0 && shown_.IndexOf(packs_[index]) < 0) shown_.Add(packs_[index]);
  }
  // An empty filter, or one that matches no pack, shows all packs.
  if (shown_.Count() == 0) {
    for (TXLgHeader* pack : packs_) shown_.Add(pack);
  }
  // The default language first, then the others by Name without regard to case.
  shown_.SortByName();
  std::vector<TXLgHeader*> defaults;
  // Walking backwards keeps the indices valid, and inserting at the front of `defaults` keeps
  // their sorted order. Sorted ["Alpha", "Beta"(default), "Gamma"] becomes ["Beta", "Alpha",
  // "Gamma"].
  for (std::int32_t i = shown_.Count() - 1; i >= 0; --i) {
    if (shown_[i]->LgID() == kDefaultLanguage) defaults.insert(defaults.begin(), shown_.Extract(i));
  }
  for (std::size_t i = 0; i < defaults.size(); ++i) shown_.Insert(static_cast<std::int32_t>(i), defaults[i]);

  for (XLanguageChooser* control : controls_) FillLanguageControl(*control);
}

void TXAppWizard::AttachLanguageControl(XLanguageChooser& control) {
  AssertMainThread();
  controls_.push_back(&control);
  FillLanguageControl(control);
}

void TXAppWizard::DetachLanguageControl(XLanguageChooser& control) {
  const auto found = std::find(controls_.begin(), controls_.end(), &control);
  if (found == controls_.end()) return;
  controls_.erase(found);
  control.SetPickHandler({});
}

void TXAppWizard::FillLanguageControl(XLanguageChooser& control) {
  if (LanguageNotificationSuspended()) return;
  const std::uint32_t current = GlobalLg().GetLgID();
  control.ClearEntries();
  std::int32_t marked = -1;
  for (std::int32_t i = 0; i < shown_.Count(); ++i) {
    const TXLgHeader& pack = *shown_[i];
    const bool is_current = pack.LgID() == current;
    // Only the first pack with the current LgID becomes the marked index, although each matching
    // entry gets the current flag.
    if (is_current && marked < 0) marked = i;
    control.AddEntry(pack.Name(), pack.LgID(), is_current);
  }
  // Menus rely on each entry's flag alone. Other choosers get an index, falling back to the first
  // entry when the current language is not listed, or -1 when there are no entries.
  if (control.ChooserKind() != XLanguageChooserKind::kMenu) {
    if (marked < 0 && control.EntryCount() > 0) marked = 0;
    control.MarkEntry(marked);
  }
  control.SetPickHandler([this](XLanguageChooser&, std::int32_t index) { LanguageControlChanged(index); });
}

void TXAppWizard::LanguageControlChanged(std::int32_t index) {
  // Picks that arrive while SelectLanguage holds the suspension are ignored, so re-marking the
  // controls cannot start a nested selection.
  if (LanguageNotificationSuspended()) return;
  if (index >= 0) SelectLanguage(index);
}

void TXAppWizard::MarkControls(std::int32_t index) {
  try {
    // An exception leaves the remaining controls unmarked.
    for (XLanguageChooser* control : controls_) control->MarkEntry(index);
  } catch (const std::exception&) {
    // A failure while marking stops the marking.
  }
}

bool TXAppWizard::SelectLanguage(std::int32_t index) {
  AssertMainThread();
  // An out-of-range index (including 0 on an empty list) answers false and leaves the active
  // language as it was.
  if (index < 0 || index >= shown_.Count()) return false;
  // Every path reaches the resume below, because exceptions in the loading are caught inside.
  SuspendLanguageNotification();
  bool loaded = false;
  try {
    XOwned<TXLgProject> project(XCreate<TXLgProject>());
    project->SetAppID(app_id_);
    project->SetAppVer(app_ver_);
    const TXLgHeader& pack = *shown_[index];
    loaded = pack.Source() != nullptr ? LoadLanguagePack(*project, *pack.Source())
                                      : LoadLanguagePackFile(*project, pack.FileName());
    if (!loaded) {
      // Partly loaded content is dropped before falling back to the first built-in pack. `index`
      // follows that pack, so the controls mark the fallback.
      project->Words().Clear();
      project->Items().ClearItems();
      const std::int32_t built_in = shown_.FirstBuiltIn();
      if (built_in >= 0) {
        index = built_in;
        loaded = LoadLanguagePack(*project, *shown_[built_in]->Source());
      }
    }
    if (loaded) {
      TXLg& lg = GlobalLg();
      // The global language is cleared only after a pack has loaded, so a failed selection keeps
      // the active language.
      lg.Clear();
      for (std::int32_t i = 0; i < project->Items().Count(); ++i) {
        TXBI* item = project->Items()[i];
        lg.AddItem(item->Data()->DataClass(), item->Data()->DataStream(), item->Name());
        item->Data()->DataStream().Clear();
      }
      lg.LoadWords(project->Words(), true);
      // This ID is what SelectPreferredLanguage looks for later.
      preferred_lg_id_ = lg.GetLgID();
      Call(OnLanguageChanged, *this);
    }
  } catch (const std::exception&) {
    // Failures in loading and activating are swallowed; the result says whether a pack was loaded.
  }
  // After a failure, the controls mark the active language's position, or -1 when it is not shown.
  MarkControls(loaded ? index : shown_.IndexOfLgID(GlobalLg().GetLgID()));
  ResumeLanguageNotification(true);
  return loaded;
}

bool TXAppWizard::SelectPreferredLanguage() {
  const std::int32_t index = shown_.IndexOfLgID(preferred_lg_id_);
  // An unknown preferred ID selects the first shown pack.
  return SelectLanguage(index >= 0 ? index : 0);
}

// ---- Application start ----

bool TXAppWizard::Run() {
  InitApp();
  // Without a data folder, Run stops before settings, language and data. LoadSettings may set
  // preferred_lg_id_ before the language is selected.
  if (!InitDataFolder()) return false;
  LoadSettings();
  SelectPreferredLanguage();
  const auto load_data = [this] { LoadData(); };
  // Data loading is deferred by 100 ms through delayed_call_, otherwise queued on the window
  // system, and runs at once only when neither is available.
  if (delayed_call_) {
    delayed_call_(std::chrono::milliseconds(100), load_data);
  } else if (HasWindowSystem()) {
    WindowSystem().Queue(load_data);
  } else {
    load_data();
  }
  return true;
}

bool TXAppWizard::Start() {
  Call(OnStartApp, *this);
  return Run();
}

void TXAppWizard::Finish() {
  Call(OnSaveData, *this);
  SaveSettings();
  // The data folder is recorded only outside card and demo mode, and only when one was set.
  if (!g_card_mode && !g_demo_mode && !data_folder_.empty()) WriteRegistryDataFolder(data_folder_);
}

bool TXAppWizard::InitApp() {
  Call(OnInitApp, *this);
  return true;
}

void TXAppWizard::LoadData() { Call(OnLoadData, *this); }

void TXAppWizard::LoadSettings() {
  if (settings_ != nullptr && !settings_->SettingsFileName().empty()) {
    settings_->ResetObject();
    // The registry LgID is set before the file loads, so an LgID stored in the file wins. 0 means
    // none.
    if (const std::uint32_t lg_id = ReadRegistryLgID(); lg_id != 0) settings_->SetSettingsLgID(lg_id);
    const std::string file_name = Expand(settings_->SettingsFileName());
    std::error_code error;
    if (std::filesystem::is_regular_file(file_name, error)) {
      LoadPersistentFile(*settings_, file_name);
    } else {
      // A missing settings file marks the first run.
      first_run_ = true;
    }
    if (settings_->SettingsLgID() != 0) preferred_lg_id_ = settings_->SettingsLgID();
  } else if (settings_ == nullptr && g_demo_mode) {
    first_run_ = true;
  }
  Call(OnLoadIni, *this);
}

void TXAppWizard::SaveSettings() {
  const std::uint32_t current = GlobalLg().GetLgID();
  // Demo runs leave the registry untouched. OnSaveIni runs before the settings file is written, so
  // its handlers can still change what gets saved.
  if (!g_demo_mode) WriteRegistryLgID(current);
  Call(OnSaveIni, *this);
  if (settings_ != nullptr && !settings_->SettingsFileName().empty()) {
    settings_->SetSettingsLgID(current);
    settings_->SetSaveFlag(save_flag_);
    SavePersistentFile(*settings_, Expand(settings_->SettingsFileName()));
  }
}

bool TXAppWizard::InitDataFolder() {
  // The folder is cleared first so that a failure leaves none set.
  SetDataFolder({});
  g_card_mode = ReadCardMode();
  const TXVoParams* params = TXVoParams::Instance();
  // Card mode rules out demo mode.
  g_demo_mode = !g_card_mode && params != nullptr && params->Has("/demo");
  const std::string base = XdgDataHome();

  std::string folder;
  if (g_card_mode) {
    // In card mode, data lives beside the program.
    folder = ProgramFolder() + data_ext_;
  } else if (!g_demo_mode) {
    // A folder found neither in the registry nor derived from XdgDataHome stays empty and fails
    // below. A derived one is written back so later runs find it.
    folder = ReadRegistryDataFolder();
    if (folder.empty() && !base.empty()) {
      folder = WithTrailingDelimiter(base + data_ext_);
      WriteRegistryDataFolder(folder);
    }
  } else if (!base.empty()) {
    // Demo data goes under base + "demo/" and is never recorded in the registry.
    folder = base + "demo/" + data_ext_;
  }
  folder = WithTrailingDelimiter(folder);
  if (folder.empty()) return false;

  if (IsFolderWritable(folder)) {
    read_only_data_ = false;
    SetDataFolder(folder);
    return true;
  }
  std::error_code error;
  // A folder that is not writable is accepted only with AllowReadOnly and only when it exists,
  // with read_only_data_ set.
  if (allow_read_only_ && std::filesystem::is_directory(folder, error)) {
    read_only_data_ = true;
    SetDataFolder(folder);
    return true;
  }
  SetDataFolder({});
  return false;
}

bool TXAppWizard::CardMode() { return g_card_mode; }
bool TXAppWizard::DemoMode() { return g_demo_mode; }

std::string TXAppWizard::ProgramFolder() const {
  // An explicit program_folder_ takes precedence over the executable's folder.
  if (!program_folder_.empty()) return WithTrailingDelimiter(program_folder_);
  if (const TXVoApp* app = TXVoApp::Instance()) return app->ExeFolder();
  return {};
}

void TXAppWizard::SetDataFolder(const std::string& folder) {
  data_folder_ = folder;
  // The folder is mirrored to the application object when there is one.
  if (TXVoApp* app = TXVoApp::Instance()) app->SetDataFolder(folder);
}

bool TXAppWizard::ReadCardMode() const {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return false;
  const std::optional<std::string> text = ReadSmallFile(folder + "card.ini");
  if (!text) return false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = TrimAsciiBlanks(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t equals = line.find('=');
    // Blank lines, ";" comments, "[section]" lines and lines without "=" are skipped, so the key
    // counts in any section.
    if (line.empty() || line.front() == ';' || line.front() == '[' || equals == std::string_view::npos) continue;
    if (EqualsIgnoringAsciiCase(TrimAsciiBlanks(line.substr(0, equals)), "CardMode")) {
      // The first CardMode line decides. " CardMode = 1 " gives true, and "cardmode=0" gives
      // false.
      return IsPositiveInteger(TrimAsciiBlanks(line.substr(equals + 1)));
    }
  }
  return false;
}

// ---- Registry values ----

std::string TXAppWizard::RegistryKey() const { return reg_key_.empty() ? std::string() : "Software\\" + reg_key_; }

std::uint32_t TXAppWizard::ReadRegistryLgID() const {
  const std::string key = RegistryKey();
  if (key.empty()) return 0;
  try {
    XOwned<TXRegistry> registry(XCreate<TXRegistry>(KEY_READ));
    if (!registry->OpenKeyReadOnly(key)) return 0;
    // A missing value reads as 0, which callers treat as no stored language.
    return static_cast<std::uint32_t>(registry->ReadIntegerDef(kLgIDValue, 0));
  } catch (const std::exception&) {
    return 0;
  }
}

void TXAppWizard::WriteRegistryLgID(std::uint32_t lg_id) const {
  const std::string key = RegistryKey();
  if (key.empty()) return;
  try {
    XOwned<TXRegistry> registry(XCreate<TXRegistry>(KEY_ALL_ACCESS));
    // OpenKey with true creates the key when it is missing.
    if (registry->OpenKey(key, true)) registry->WriteInteger(kLgIDValue, static_cast<std::int32_t>(lg_id));
  } catch (const std::exception&) {
    // Registry failures are ignored: the defaults stay.
  }
}

std::string TXAppWizard::ReadRegistryDataFolder() const {
  const std::string key = RegistryKey();
  if (key.empty()) return {};
  try {
    XOwned<TXRegistry> registry(XCreate<TXRegistry>(KEY_READ));
    if (!registry->OpenKeyReadOnly(key)) return {};
    // A missing value reads as empty, which makes InitDataFolder derive a folder.
    return registry->ReadStringDef(kDataFolderValue, "");
  } catch (const std::exception&) {
    return {};
  }
}

void TXAppWizard::WriteRegistryDataFolder(const std::string& folder) const {
  const std::string key = RegistryKey();
  if (key.empty()) return;
  try {
    XOwned<TXRegistry> registry(XCreate<TXRegistry>(KEY_ALL_ACCESS));
    if (registry->OpenKey(key, true)) registry->WriteString(kDataFolderValue, folder);
  } catch (const std::exception&) {
    // Registry failures are ignored.
  }
}

}  // namespace kestrom
