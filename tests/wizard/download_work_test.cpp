// The download page's work end to end against kestrom-server over HTTPS and against servers that misbehave on
// purpose: the setup answers, the search script, the package downloads, the typical install, the self-update,
// and what the user sees for every failure.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "../net/local_servers.h"
#include "core/stream.h"
#include "install/model/app_item.h"
#include "install/model/content_items.h"
#include "install/model/file_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/install_state.h"
#include "install/model/model_classes.h"
#include "install/model/search_items.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "net/ed25519.h"
#include "net/sha256.h"
#include "platform/expander.h"
#include "platform/file_image_builder.h"
#include "platform/message_loop.h"
#include "support/files.h"
#include "support/scoped_environment.h"
#include "support/scripted_dialogs.h"
#include "support/server_process.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/main_window.h"
#include "wizard/setup_pages.h"
#include "wizard/setup_startup.h"
#include "wizard/view_gear.h"
#include "wizard/views/install_views.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::LocalServer;
using testing::RawEnding;
using testing::RawServer;
using testing::ScopedEnvironment;
using testing::ScriptedDialogs;
using testing::ServerProcess;

constexpr const char* kServerProgram = KESTROM_SERVER_PROGRAM;
constexpr const char* kSetupPath = "/cgi/kestrom/kestrom.php";
constexpr const char* kInstallFolder = "<pf>Orvel Calendar/";

// The bytes of `package` as the package compiler writes them.
std::vector<std::uint8_t> Saved(TXInstall& package) {
  XMemoryStream stream;
  XOwned<TXInstallFiler> filer(XCreate<TXInstallFiler>());
  filer->Prepare(&package, 0, TXFilerOptions{});
  EXPECT_TRUE(filer->BeforeSave() && filer->SaveToStream(stream, nullptr, false) && filer->AfterSave());
  return stream.Bytes();
}

// The bytes of a package whose file items write "<install>NAME" holding "TEXT" for each (name, text) pair, with
// `errors` as their error handling; the main package (the first of a list) also carries the product's settings
// and its application.
std::vector<std::uint8_t> PackageBytes(const std::vector<std::pair<std::string, std::string>>& files, bool main,
                                       TXUIErrorOptions errors = eoIgnore) {
  XOwned<TXInstall> package(XCreate<TXInstall>());
  if (main) {
    package->Title = "Orvel Calendar";
    package->DefaultFolderName = kInstallFolder;
    TXUIAppItem* application = package->AppItems().Add();
    application->Title = "Orvel Calendar";
  }
  for (const auto& [name, text] : files) {
    auto* content = XCreate<TXUITextItem>();
    content->TextName = name;
    content->Text = text;
    package->Items().Add(content);
    auto* file = XCreate<TXUITextFileItem>();
    file->FileName = "<install>" + name;
    file->TextName = name;
    file->ErrorOptions = errors;
    package->Items().Add(file);
  }
  return Saved(*package);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A raw HTTP answer with `body`, announcing `length` bytes (the body's size when negative).
std::string RawResponse(const std::string& body, long length = -1) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(length < 0 ? static_cast<long>(body.size()) : length) + "\r\n\r\n" + body;
}

// Where kInstallFolder lies in this sandbox's per-user run (programs go to the user's data folder).
fs::path InstallFolderPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  return (data != nullptr && *data != '\0' ? fs::path(data) : fs::path(std::getenv("HOME")) / ".local/share") /
         "Orvel Calendar";
}

// Files of the installation that exist, of `names`.
std::vector<std::string> Installed(const std::vector<std::string>& names) {
  std::vector<std::string> present;
  for (const std::string& name : names) {
    if (fs::exists(InstallFolderPath() / name)) present.push_back(name);
  }
  return present;
}

class DownloadWorkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path folder = fs::temp_directory_path() / "download-certificate";
    fs::create_directories(folder);
    certificate_ = testing::MakeThrowawayCertificate(folder);
  }

  void SetUp() override {
    ASSERT_TRUE(certificate_.has_value()) << "openssl could not make a certificate";
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      environment_.Set(name, std::nullopt);
    }
    environment_.Set("KESTROM_CA_BUNDLE", certificate_->Certificate.string());
    environment_.Set("KESTROM_HTTP_STALL_TIMEOUT_MS", "1000");
    dialogs_ = ScriptedDialogs::Install();
    previous_work_ = SetDownloadWork([this](TXInstallDownloadFrm& view) {
      view_ = &view;
      view.GetObservable().Observe<TXViewChangedAspect>(XHandler::Of<&DownloadWorkTest::OnViewChanged>(this));
      view.RequestSetup();
    });
    InstallState().InstallLgID = 9;
    RegisterInstallModelClasses();
    folder_ = fs::temp_directory_path() / "download-work";
    fs::remove_all(folder_);
    fs::create_directories(Root());
    WriteFile(Root() / "base.pkg", PackageBytes({{"readme.txt", "Orvel Calendar"}}, true));
    WriteFile(Root() / "extra.pkg", PackageBytes({{"holidays.txt", "Holidays"}}, false));
    WriteFile(Root() / "third.pkg", PackageBytes({{"themes.txt", "Themes"}}, false));
  }

  void TearDown() override {
    program_.reset();
    SetDownloadWork(previous_work_);
    dialogs_.reset();
    platform::MessageLoop& loop = platform::MessageLoop::ForCurrentThread();
    loop.TakeQuitCode();
    loop.ProcessPendingMessages();
    loop.TakeQuitCode();
    ResetInstallState();
    InstallState().InstallLgID = 9;
    fs::remove_all(InstallFolderPath());
  }

  fs::path Root() const { return folder_ / "root"; }

  // One kestrom-server over HTTPS with the folder `root`, the configuration `config` and its log in `name`.log.
  std::unique_ptr<ServerProcess> StartServer(const std::string& name, const std::string& config) {
    WriteFile(folder_ / (name + ".json"), config);
    auto server = std::make_unique<ServerProcess>(
        kServerProgram,
        std::vector<std::string>{"--config", (folder_ / (name + ".json")).string(), "--root", Root().string(), "--port",
                                 "0", "--cert", certificate_->Certificate.string(), "--key",
                                 certificate_->Key.string()},
        folder_ / (name + ".log"));
    EXPECT_EQ(server->Base().rfind("https://127.0.0.1:", 0), 0u) << server->FirstLine();
    return server;
  }

  // The URL of `name` on the files server (a kestrom-server of its own, so that the answering server's
  // configuration can name it).
  std::string FileUrl(const std::string& name) {
    if (!files_) files_ = StartServer("files", R"({"apps": {}})");
    return files_->Base() + "/" + name;
  }
  // The request lines the files server logged.
  std::vector<std::string> FilesLog() const { return testing::ReadLines(folder_ / "files.log"); }

  // Starts kestrom-server answering "orvel" 5.1 with `answer` (the JSON object of the configuration's version
  // entry) and makes it the program's setup server.
  void ServeAnswer(const std::string& answer) {
    setup_server_ = StartServer("setup", R"({"apps": {"orvel": {"versions": {"5.1": )" + answer + "}}}}");
    UseSetupServer(setup_server_->Base());
  }
  // The same with only "fields" `fields` (a JSON object).
  void ServeFields(const std::string& fields) { ServeAnswer(R"({"fields": )" + fields + "}"); }
  void UseSetupServer(const std::string& base) { environment_.Set("KESTROM_SETUP_SERVER", base); }

  // Starts the program in the given mode and clicks Next on the welcome page: the download page starts its work.
  // `prepare` runs once the program has started, before Next.
  void StartDownload(bool typical = true, std::int32_t language = 0, const std::function<void()>& prepare = {}) {
    program_ = std::make_unique<XSetupProgram>();
    XSetupOptions options;
    options.CommandLine = "/opt/orvel/setup";
    program_->Start(options);
    if (prepare) prepare();
    if (language != 0) program_->MainWindow()->SelectLanguage(language);
    if (!typical) program_->MainWindow()->SelectMode(1);
    program_->MainWindow()->ClickNext();
    ASSERT_EQ(Page(), spDownload);
  }

  TSetupPageID Page() { return program_->ViewGear()->PageGear()->Current->PageID; }
  TXInstallWizardEngine& Engine() { return *program_->Engine(); }
  // The file names of the engine's file items, in order.
  std::vector<std::string> FileItems() {
    std::vector<std::string> names;
    for (TXUICustomItem* item : Engine().Install().Items()) {
      if (auto* file = dynamic_cast<TXUITextFileItem*>(item)) names.push_back(file->FileName);
    }
    return names;
  }

  // Dispatches the main thread's messages until the download page has been left or the program ends; answers
  // the exit code when it ended.
  std::optional<int> RunDownload() {
    platform::MessageLoop& loop = platform::MessageLoop::ForCurrentThread();
    loop.ProcessUntil([&] { return Page() != spDownload; }, std::chrono::seconds(60));
    return loop.TakeQuitCode();
  }

  // The one dialog shown, with its text, icon and buttons.
  void ExpectOneDialog(const std::string& text, int icon, XCommandFrame frame) {
    const std::vector<ScriptedDialogs::Shown> shown = dialogs_->Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Request.Text, text);
    EXPECT_EQ(shown[0].Request.Caption, "");
    EXPECT_EQ(shown[0].Request.Icon, icon);
    EXPECT_EQ(shown[0].Request.Frame, frame);
  }

  // The wizard is back on the welcome page after the download-failed warning, and nothing was installed.
  void ExpectStartOverAfterWarning() {
    EXPECT_EQ(Page(), spWelcome);
    ExpectOneDialog(LgText(kWordDownloadFailedMessage), kIconWarning, XCommandFrame::kCmdOK);
    EXPECT_FALSE(view_->ProgressBarVisible);
    EXPECT_TRUE(Installed({"readme.txt"}).empty());
  }

  static std::optional<testing::ThrowawayCertificate> certificate_;
  ScopedEnvironment environment_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
  XDownloadWork previous_work_;
  fs::path folder_;
  std::unique_ptr<ServerProcess> files_;
  std::unique_ptr<ServerProcess> setup_server_;
  std::unique_ptr<XSetupProgram> program_;
  TXInstallDownloadFrm* view_ = nullptr;
  // Every position the download page's bar was given, in order (the view notifies each change synchronously).
  std::vector<std::int32_t> positions_;

 private:
  void OnViewChanged(IXNotification& notification) {
    if (view_ != nullptr && notification.GetSender() == view_) positions_.push_back(view_->Position);
  }
};

std::optional<testing::ThrowawayCertificate> DownloadWorkTest::certificate_;

TEST_F(DownloadWorkTest, TypicalModeDownloadsTheListedPackagesInOrderAndInstallsThem) {
  ServeFields(R"({"title": {"hr": "Orvel Kalendar 5.2", "en": "Orvel Calendar 5.2"}, "subtitle": "Ready",
                  "link": "https://orvel.example/welcome", "files": ")" +
              FileUrl("base.pkg") + ";" + FileUrl("extra.pkg") + ";" + FileUrl("third.pkg") + "\"}");
  StartDownload();
  EXPECT_EQ(RunDownload(), std::nullopt);
  EXPECT_EQ(Page(), spFinish);
  EXPECT_EQ(dialogs_->Count(), 0u);
  EXPECT_EQ(Engine().ServerTitle, "Orvel Calendar 5.2");
  EXPECT_EQ(Engine().ServerSubtitle, "Ready");
  EXPECT_EQ(Engine().Link, "https://orvel.example/welcome");
  EXPECT_EQ(view_->MainSubTitle, "Ready");
  EXPECT_FALSE(Engine().CanCancel);
  // Past the loading step: the install run moved the bar on.
  EXPECT_GT(view_->Position, 600);
  EXPECT_FALSE(view_->ProgressBarVisible);
  EXPECT_EQ(Installed({"readme.txt", "holidays.txt", "themes.txt"}),
            (std::vector<std::string>{"readme.txt", "holidays.txt", "themes.txt"}));
}

TEST_F(DownloadWorkTest, AdvancedModeDownloadsWithoutInstalling) {
  ServeFields(R"({"files": ")" + FileUrl("base.pkg") + ";" + FileUrl("extra.pkg") + "\"}");
  StartDownload(/*typical=*/false);
  EXPECT_EQ(RunDownload(), std::nullopt);
  EXPECT_EQ(Page(), spFolder);
  EXPECT_EQ(dialogs_->Count(), 0u);
  EXPECT_TRUE(Engine().CanCancel);
  // The steps of the run add up: the last package loaded brings the bar to its end.
  EXPECT_EQ(view_->Position, TXInstallWorkingFrm::kProgressMax);
  EXPECT_FALSE(view_->ProgressBarVisible);
  EXPECT_TRUE(Installed({"readme.txt", "holidays.txt"}).empty());
  EXPECT_EQ(FileItems(), (std::vector<std::string>{"<install>readme.txt", "<install>holidays.txt"}))
      << "the further package's items follow the main package's";
}

TEST_F(DownloadWorkTest, MoreThanAHundredPackagesAreAllDownloaded) {
  // Each package's share of the download step is 100 div 101 = 0 %: the bar stands still while they arrive.
  std::string list = FileUrl("base.pkg");
  for (int i = 0; i < 100; ++i) list += ";" + FileUrl("extra.pkg");
  ServeFields(R"({"files": ")" + list + "\"}");
  StartDownload(/*typical=*/false);
  EXPECT_EQ(RunDownload(), std::nullopt);
  EXPECT_EQ(Page(), spFolder);
  EXPECT_EQ(dialogs_->Count(), 0u);
  EXPECT_EQ(FileItems().size(), 101u);
  EXPECT_EQ(view_->Position, TXInstallWorkingFrm::kProgressMax);
}

TEST_F(DownloadWorkTest, TheSearchScriptDecidesWhetherTheBasePackageIsDownloaded) {
  // An earlier installation of version 5.0.0.150 in "installed/", found by the search script.
  const fs::path installed = folder_ / "installed";
  fs::create_directories(installed);
  testing::PeOptions version;
  version.major = 5;
  version.minor = 0;
  version.release = 0;
  version.build = 150;
  const testing::PeImage program = testing::BuildPeImage(version);
  WriteFile(installed / "calendar", program.bytes);
  XOwned<TXInstall> script(XCreate<TXInstall>());
  script->DefaultFolderName = kInstallFolder;
  script->AppItems().Add()->Launch = "<install>calendar";
  auto* search = XCreate<TXUIFolderSearchVersionItem>();
  search->FileName = (installed / "calendar").string();
  search->Find = optfReinstall;
  search->FromVersion = "4.0.0.0";
  search->ToVersion = "5.0.0.200";  // builds are compared first
  script->Items().Add(search);
  WriteFile(Root() / "search.pkg", Saved(*script));

  struct Case {
    const char* what;
    std::string version;
    std::string search;
    std::vector<std::string> files;  // the file items of the packages downloaded, in order
  };
  const testing::ClosedPort closed;
  const Case cases[] = {
      {"the offered version is installed", "5.0.0.150", FileUrl("search.pkg"), {"<install>holidays.txt"}},
      {"another version is installed",
       "5.0.0.151",
       FileUrl("search.pkg"),
       {"<install>readme.txt", "<install>holidays.txt"}},
      {"the search script cannot be fetched",
       "5.0.0.150",
       closed.Url("/search.pkg"),
       {"<install>readme.txt", "<install>holidays.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a default folder in the further package the main package decides; "extra" alone has none, so
    // the list is made of packages that each can stand first.
    WriteFile(Root() / "extra-main.pkg", PackageBytes({{"holidays.txt", "Holidays"}}, true));
    ServeFields(R"({"version": ")" + c.version + R"(", "base_search": ")" + c.search + R"(", "base_files": ")" +
                FileUrl("base.pkg") + R"(", "files": ")" + FileUrl("extra-main.pkg") + "\"}");
    StartDownload(/*typical=*/false);
    EXPECT_EQ(RunDownload(), std::nullopt);
    EXPECT_EQ(dialogs_->Count(), 0u);
    EXPECT_EQ(FileItems(), c.files);
    program_.reset();
  }
}

TEST_F(DownloadWorkTest, AServerMessageIsShownInTheUsersLanguageAndTheWizardStartsOver) {
  struct Case {
    const char* what;
    std::string answer;
    std::int32_t language;  // index in the language box: 0 English, 1 Croatian
    std::string shown;
  };
  const Case cases[] = {
      {"English part", R"({"fields": {"msg": {"hr": "Pokušajte kasnije", "en": "Try later"}, "title": "T"}})", 0,
       "Try later"},
      {"Croatian part", R"({"fields": {"msg": {"hr": "Pokušajte kasnije", "en": "Try later"}, "title": "T"}})", 1,
       "Pokušajte kasnije"},
      {"plain text in every language", R"({"fields": {"msg": "Closed#13#10today", "title": "T"}})", 1, "Closed\ntoday"},
      {"digit-pair format", R"({"format": 1, "fields": {"msg": {"hr": "Čekajte", "en": "Wait"}, "title": "T"}})", 1,
       "Čekajte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_ = ScriptedDialogs::Install();
    ServeAnswer(c.answer);
    StartDownload(true, c.language);
    EXPECT_EQ(RunDownload(), std::nullopt);
    EXPECT_EQ(Page(), spWelcome);
    ExpectOneDialog(c.shown, kIconWarning, XCommandFrame::kCmdOK);
    program_.reset();
  }
}

// Serves the setup request with a fixed body: envelopes no configuration of kestrom-server produces.
class EnvelopeServer {
 public:
  explicit EnvelopeServer(std::string body) {
    server_.Server().Post(kSetupPath, [body = std::move(body)](const httplib::Request&, httplib::Response& response) {
      response.set_content(body, "text/html");
    });
    server_.Start();
  }
  std::string Base() const { return server_.Url(""); }

 private:
  LocalServer server_;
};

TEST_F(DownloadWorkTest, EveryFailedExchangeShowsTheDownloadWarningAndStartsOver) {
  struct Case {
    const char* what;
    std::function<void()> arrange;  // sets up the servers; the stand-ins it starts live in `keep`
  };
  std::shared_ptr<void> keep;
  const auto raw_setup_server = [&](const std::string& response, RawEnding ending) {
    auto server = std::make_shared<RawServer>(response, ending);
    UseSetupServer(server->Url(""));
    keep = server;
  };
  const auto envelope_server = [&](const std::string& body) {
    auto server = std::make_shared<EnvelopeServer>(body);
    UseSetupServer(server->Base());
    keep = server;
  };
  // A package list whose only package comes from a raw server answering `response` and ending as told.
  const auto raw_package = [&](const std::string& response, RawEnding ending) {
    auto server = std::make_shared<RawServer>(response, ending);
    ServeFields(R"({"files": ")" + server->Url("/base.pkg") + "\"}");
    keep = server;
  };
  const std::string package = ReadAll(Root() / "base.pkg");
  const Case cases[] = {
      {"connection refused",
       [&] {
         auto closed = std::make_shared<testing::ClosedPort>();
         UseSetupServer(closed->Url(""));
         keep = closed;
       }},
      {"status 2: no answer", [&] { ServeAnswer(R"({"status": 2})"); }},
      {"status 3: refused", [&] { ServeAnswer(R"({"status": 3})"); }},
      {"status 0", [&] { envelope_server("<cgi_status><code>0</code><format>0</format></cgi_status>"); }},
      {"not an envelope", [&] { envelope_server("<html><body>Service Unavailable</body></html>"); }},
      {"a malformed digit-pair payload",
       [&] { envelope_server("<cgi_status><code>1</code><format>1</format></cgi_status><cgi_data>0</cgi_data>"); }},
      {"the setup server stalls",
       [&] { raw_setup_server("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<cgi", RawEnding::kStall); }},
      {"no packages listed", [&] { ServeFields(R"({"title": "Orvel"})"); }},
      {"an empty package list entry", [&] { ServeFields(R"({"files": ";"})"); }},
      {"the package host refuses",
       [&] {
         auto closed = std::make_shared<testing::ClosedPort>();
         ServeFields(R"({"files": ")" + closed->Url("/base.pkg") + "\"}");
         keep = closed;
       }},
      {"the package body is cut short",
       [&] { raw_package(RawResponse(package.substr(0, 100), static_cast<long>(package.size())), RawEnding::kClose); }},
      {"the connection is reset mid-body",
       [&] { raw_package(RawResponse(package.substr(0, 100), static_cast<long>(package.size())), RawEnding::kReset); }},
      {"the package host stalls",
       [&] { raw_package(RawResponse(package.substr(0, 100), static_cast<long>(package.size())), RawEnding::kStall); }},
      {"the newer setup program cannot be fetched",
       [&] {
         auto closed = std::make_shared<testing::ClosedPort>();
         ServeAnswer(R"({"setup_link": ")" + closed->Url("/setup") + R"(", "fields": {"msg": "Update failed"}})");
         keep = closed;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_ = ScriptedDialogs::Install();
    c.arrange();
    StartDownload();
    EXPECT_EQ(RunDownload(), std::nullopt);
    ExpectStartOverAfterWarning();
    program_.reset();
    keep.reset();
  }
}

TEST_F(DownloadWorkTest, AFailedSecondOfThreeDownloadsStopsTheRestAndStartsOverOnce) {
  // The first visit fails only by the reset: a slow moment of a busy machine must not fail it earlier by the
  // short stall limit the other tests use.
  environment_.Set("KESTROM_HTTP_STALL_TIMEOUT_MS", "60000");
  const std::string package = ReadAll(Root() / "extra.pkg");
  RawServer reset(RawResponse(package.substr(0, 50), static_cast<long>(package.size())), RawEnding::kReset);
  ServeFields(R"({"files": ")" + FileUrl("base.pkg") + ";" + reset.Url("/extra.pkg") + ";" + FileUrl("third.pkg") +
              "\"}");
  StartDownload();
  EXPECT_EQ(RunDownload(), std::nullopt);
  ExpectStartOverAfterWarning();
  const std::vector<std::string> log = FilesLog();
  const auto requested = [&](const std::string& path) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.find(path) != std::string::npos; });
  };
  EXPECT_TRUE(requested("/base.pkg"));
  EXPECT_FALSE(requested("/third.pkg"));

  // Next on the welcome page asks the server again: the second visit's bar moves from its start, below where
  // the first visit stopped. Every position set is recorded, so the check does not depend on how the loop
  // happened to batch the progress.
  ASSERT_FALSE(positions_.empty());
  const std::int32_t first_visit_end = *std::max_element(positions_.begin(), positions_.end());
  ASSERT_GT(first_visit_end, 100) << ::testing::PrintToString(positions_);
  positions_.clear();
  // The reset server takes one connection: on the second visit its package stalls, and fails by this limit.
  environment_.Set("KESTROM_HTTP_STALL_TIMEOUT_MS", "1000");
  dialogs_ = ScriptedDialogs::Install();
  program_->MainWindow()->ClickNext();
  ASSERT_EQ(Page(), spDownload);
  EXPECT_TRUE(view_->ProgressBarVisible);
  EXPECT_EQ(RunDownload(), std::nullopt);
  std::int32_t lowest_moved = TXInstallWorkingFrm::kProgressMax;
  for (const std::int32_t position : positions_) {
    if (position > 0) lowest_moved = std::min(lowest_moved, position);
  }
  EXPECT_LT(lowest_moved, first_visit_end) << ::testing::PrintToString(positions_);
  EXPECT_EQ(Page(), spWelcome);
}

TEST_F(DownloadWorkTest, APackageThatCannotBeReadEndsTheProgramWithNothingInstalled) {
  const std::string base = ReadAll(Root() / "base.pkg");
  WriteFile(Root() / "garbage.pkg", std::string(4096, 'x'));
  // Cut inside the first group's data (file record, reserved area, link and group record take 216 bytes).
  WriteFile(Root() / "truncated.pkg", base.substr(0, 240));
  struct Case {
    const char* what;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"a 404 page in place of the package", {"missing.pkg"}},
      {"bytes that are not a package", {"garbage.pkg"}},
      {"a truncated package", {"truncated.pkg"}},
      {"a broken further package", {"base.pkg", "garbage.pkg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_ = ScriptedDialogs::Install();
    std::string list;
    for (const std::string& name : c.files) list += (list.empty() ? "" : ";") + FileUrl(name);
    ServeFields(R"({"files": ")" + list + "\"}");
    StartDownload();
    EXPECT_EQ(RunDownload(), TXInstallDownloadFrm::kFailureExitCode);
    ExpectOneDialog("Installation failed", kIconError, XCommandFrame::kCmdClose);
    EXPECT_TRUE(Installed({"readme.txt"}).empty());
    program_.reset();
  }
}

TEST_F(DownloadWorkTest, APayloadMayHoldAClosingDataTagOfItsOwnAndBytesThatAreNotUtf8) {
  EnvelopeServer server("<cgi_status><code>1</code><format>0</format></cgi_status><cgi_data><files>" +
                        FileUrl("base.pkg") +
                        "</files><title>Orvel \xFF\xC3</title>"
                        "<note>a </cgi_data> inside</note></cgi_data>");
  UseSetupServer(server.Base());
  StartDownload();
  EXPECT_EQ(RunDownload(), std::nullopt);
  EXPECT_EQ(Page(), spFinish);
  EXPECT_EQ(Engine().ServerTitle, "Orvel \uFFFD\uFFFD");
  EXPECT_EQ(Installed({"readme.txt"}), (std::vector<std::string>{"readme.txt"}));
}

TEST_F(DownloadWorkTest, AFailedTypicalInstallEndsTheProgramAfterTheRunsOwnReport) {
  // A file where the install folder should be: the run cannot write there, and the item's error ends it.
  fs::create_directories(InstallFolderPath().parent_path());
  std::ofstream(InstallFolderPath()) << "in the way";
  WriteFile(Root() / "fatal.pkg", PackageBytes({{"readme.txt", "Orvel Calendar"}}, true, eoAbort));
  ServeFields(R"({"files": ")" + FileUrl("fatal.pkg") + "\"}");
  StartDownload();
  EXPECT_EQ(RunDownload(), TXInstallDownloadFrm::kFailureExitCode);
  EXPECT_EQ(Page(), spDownload);
  for (const ScriptedDialogs::Shown& shown : dialogs_->Dialogs()) {
    EXPECT_NE(shown.Request.Text, LgText(kWordDownloadFailedMessage));
    EXPECT_NE(shown.Request.Text, "Installation failed");
  }
}
TEST_F(DownloadWorkTest, ClosingDuringADownloadCancelsItAndShowsNothing) {
  // A package host that stops sending: without the cancellation the program would wait a minute for it, and
  // then warn about the failed download while closing.
  environment_.Set("KESTROM_HTTP_STALL_TIMEOUT_MS", "60000");
  const std::string package = ReadAll(Root() / "base.pkg");
  RawServer stalled(RawResponse(package.substr(0, 100), static_cast<long>(package.size())), RawEnding::kStall);
  ServeFields(R"({"files": ")" + stalled.Url("/base.pkg") + "\"}");
  StartDownload();
  // The package's first bytes have moved the bar past the setup request's step.
  platform::MessageLoop::ForCurrentThread().ProcessUntil([&] { return view_->Position > 100; },
                                                         std::chrono::seconds(60));
  ASSERT_GT(view_->Position, 100);
  program_->Shutdown();
  EXPECT_EQ(dialogs_->Count(), 0u);
  EXPECT_EQ(platform::MessageLoop::ForCurrentThread().TakeQuitCode(), std::nullopt);
}

TEST_F(DownloadWorkTest, ANewerSetupProgramTakesThePlaceOfThisOneAndIsStarted) {
  const fs::path setup_folder = folder_ / "Setup Folder";
  const fs::path executable = setup_folder / "setup";
  WriteFile(executable, std::string("the running program"));
  WriteFile(setup_folder / "setup_bkp", std::string("an earlier backup"));
  const fs::path arguments = folder_ / "arguments.txt";
  const std::string new_program = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                  arguments.string() + ".part'\nmv '" + arguments.string() + ".part' '" +
                                  arguments.string() + "'\n";
  WriteFile(Root() / "new-setup", new_program);
  // Only "msg" is read besides the link: the title is not stored and "files" are not fetched.
  ServeAnswer(R"({"setup_link": ")" + FileUrl("new-setup") +
              R"(", "fields": {"msg": "Could not update", "title": "Not stored", "files": ")" + FileUrl("base.pkg") +
              "\"}}");
  StartDownload(true, 0, [&] { Engine().ExecutablePath = executable.string(); });
  EXPECT_EQ(RunDownload(), 0) << "this program ends";
  EXPECT_EQ(dialogs_->Count(), 0u);
  EXPECT_EQ(Engine().ServerTitle, "");
  EXPECT_EQ(ReadAll(setup_folder / "setup_bkp1"), "the running program");
  EXPECT_EQ(ReadAll(setup_folder / "setup_bkp"), "an earlier backup");
  EXPECT_EQ(ReadAll(executable), new_program);
  ASSERT_TRUE(testing::WaitUntil([&] { return fs::exists(arguments); })) << "the new program did not start";
  EXPECT_EQ(testing::ReadLines(arguments),
            (std::vector<std::string>{"-mode:t", "-lg:9", "-d:" + (setup_folder / "setup_bkp1").string()}));
  const std::vector<std::string> log = FilesLog();
  EXPECT_FALSE(std::any_of(log.begin(), log.end(),
                           [](const std::string& line) { return line.find("/base.pkg") != std::string::npos; }));
}

TEST_F(DownloadWorkTest, ASetupProgramThatCannotBeWrittenShowsTheServersMessageAndEndsTheProgram) {
  // The name leaves room for the backup name but not for the temporary file the new program is written to.
  const fs::path executable = folder_ / "Setup Folder" / std::string(245, 's');
  WriteFile(executable, std::string("the running program"));
  WriteFile(Root() / "new-setup", std::string("#!/bin/sh\n"));
  ServeAnswer(R"({"setup_link": ")" + FileUrl("new-setup") + R"(", "fields": {"msg": {"en": "Update failed"}}})");
  StartDownload(true, 0, [&] { Engine().ExecutablePath = executable.string(); });
  EXPECT_EQ(RunDownload(), TXInstallDownloadFrm::kFailureExitCode);
  ExpectOneDialog("Update failed", kIconError, XCommandFrame::kCmdClose);
  EXPECT_EQ(ReadAll(executable), "the running program") << "the old program is back in its place";
}

std::string Sha256Of(const std::string& bytes) {
  XSha256 digest;
  digest.Update(bytes.data(), bytes.size());
  return Sha256Hex(digest.Finish());
}

// Each kind of download with a SHA-256 in the answer: the right hash goes ahead; a wrong one, a body cut short
// but served with its own (right) length, and a malformed hash each fail like a body cut short: the download
// warning, a start over, nothing installed and the running program unchanged.
TEST_F(DownloadWorkTest, EveryDownloadIsCheckedAgainstTheHashTheAnswerGives) {
  XOwned<TXInstall> script(XCreate<TXInstall>());
  script->DefaultFolderName = kInstallFolder;
  WriteFile(Root() / "search.pkg", Saved(*script));
  WriteFile(Root() / "extra-main.pkg", PackageBytes({{"holidays.txt", "Holidays"}}, true));
  const std::string new_program = "#!/bin/sh\nexit 0\n";
  WriteFile(Root() / "new-setup", new_program);
  const fs::path executable = folder_ / "Setup Folder" / "setup";

  enum class Kind { kSearchScript, kBasePackage, kFurtherPackage, kSetupProgram };
  enum class Fault { kNone, kWrongHash, kCutWithItsLength, kMalformedHash };
  for (const Kind kind : {Kind::kSearchScript, Kind::kBasePackage, Kind::kFurtherPackage, Kind::kSetupProgram}) {
    const std::string name = kind == Kind::kSearchScript     ? "search.pkg"
                             : kind == Kind::kBasePackage    ? "base.pkg"
                             : kind == Kind::kFurtherPackage ? "extra-main.pkg"
                                                             : "new-setup";
    const std::string whole = ReadAll(Root() / name);
    for (const Fault fault : {Fault::kNone, Fault::kWrongHash, Fault::kCutWithItsLength, Fault::kMalformedHash}) {
      SCOPED_TRACE(name + ", fault " + std::to_string(static_cast<int>(fault)));
      dialogs_ = ScriptedDialogs::Install();
      WriteFile(Root() / name, fault == Fault::kCutWithItsLength ? whole.substr(0, whole.size() / 2) : whole);
      WriteFile(executable, std::string("the running program"));
      const std::string hash = fault == Fault::kWrongHash       ? Sha256Of(whole + "x")
                               : fault == Fault::kMalformedHash ? "SHA256:" + Sha256Of(whole).substr(7)
                                                                : Sha256Of(whole);
      const std::string key = kind == Kind::kSearchScript     ? "base_search_sha256"
                              : kind == Kind::kBasePackage    ? "base_files_sha256"
                              : kind == Kind::kFurtherPackage ? "files_sha256"
                                                              : "setup_sha256";
      // The answer comes from a fixed envelope: kestrom-server itself refuses to hand out a malformed hash.
      const auto tag = [](const std::string& name, const std::string& text) {
        return "<" + name + ">" + text + "</" + name + ">";
      };
      const std::string payload = kind == Kind::kSetupProgram
                                      ? tag("setup_link", FileUrl("new-setup")) + tag(key, hash)
                                      : tag("version", "5.2.0.1") + tag("base_search", FileUrl("search.pkg")) +
                                            tag("base_files", FileUrl("base.pkg")) +
                                            tag("files", FileUrl("extra-main.pkg")) + tag(key, hash);
      const EnvelopeServer answer("<cgi_status><code>1</code><format>0</format></cgi_status><cgi_data>" + payload +
                                  "</cgi_data>");
      UseSetupServer(answer.Base());
      StartDownload(true, 0, [&] { Engine().ExecutablePath = executable.string(); });
      const std::optional<int> exit_code = RunDownload();
      if (fault == Fault::kNone && kind == Kind::kSetupProgram) {
        EXPECT_EQ(exit_code, 0) << "the new program took this one's place";
        EXPECT_EQ(ReadAll(executable), new_program);
      } else if (fault == Fault::kNone) {
        EXPECT_EQ(exit_code, std::nullopt);
        EXPECT_EQ(dialogs_->Count(), 0u);
        EXPECT_EQ(Installed({"readme.txt", "holidays.txt"}), (std::vector<std::string>{"readme.txt", "holidays.txt"}));
      } else {
        EXPECT_EQ(exit_code, std::nullopt);
        ExpectStartOverAfterWarning();
        EXPECT_TRUE(Installed({"holidays.txt"}).empty());
        EXPECT_EQ(ReadAll(executable), "the running program");
      }
      program_.reset();
      fs::remove_all(InstallFolderPath());
      for (const fs::path& leftover : {folder_ / "Setup Folder"}) fs::remove_all(leftover);
    }
    WriteFile(Root() / name, whole);
  }
}

// With an update key built in, a newer setup program takes this one's place only with a valid signature of its
// exact bytes by that key, and only when it is not older; otherwise the server's message (or the fixed word when
// it sent none), this program stays in place and runnable, and the program ends with the failure code.
TEST_F(DownloadWorkTest, WithAnUpdateKeyOnlyASignedProgramThatIsNotOlderTakesThisOnesPlace) {
  const XEd25519KeyPair key = GenerateEd25519KeyPair();
  const XEd25519KeyPair other_key = GenerateEd25519KeyPair();
  const auto sign = [](const XEd25519KeyPair& by, const std::string& bytes) {
    return *SignEd25519(by.PrivateKeyPem, bytes.data(), bytes.size(), nullptr);
  };
  const auto image = [](std::uint16_t major, std::uint16_t minor) {
    testing::PeOptions version;
    version.major = major;
    version.minor = minor;
    version.release = 0;
    version.build = 0;
    const std::vector<std::uint8_t> bytes = testing::BuildPeImage(version).bytes;
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string running = image(5, 2);
  const std::string newer = image(5, 3);
  const std::string older = image(5, 1);
  struct Case {
    const char* what;
    std::string program;    // served as the new setup program
    std::string signature;  // setup_sig; empty: none
    std::string message;    // the answer's "msg"
    bool swapped;
  };
  const Case cases[] = {
      {"a valid signature of a newer program", newer, sign(key, newer), "Update failed", true},
      {"the same version", running, sign(key, running), "Update failed", true},
      {"no signature", newer, "", "Update failed", false},
      {"a signature by another key", newer, sign(other_key, newer), "Update failed", false},
      {"a signature of other bytes", newer, sign(key, older), "", false},
      {"a signature that is no base64", newer, "not base64!", "Update failed", false},
      {"an older program, validly signed", older, sign(key, older), "", false},
  };
  const fs::path executable = folder_ / "Setup Folder" / "setup";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_ = ScriptedDialogs::Install();
    WriteFile(executable, running);
    fs::permissions(executable, fs::perms::owner_all);
    WriteFile(Root() / "new-setup", c.program);
    ServeAnswer(R"({"setup_link": ")" + FileUrl("new-setup") + R"(", "fields": {"setup_sig": ")" + c.signature +
                (c.message.empty() ? std::string() : R"(", "msg": ")" + c.message) + "\"}}");
    StartDownload(true, 0, [&] {
      Engine().ExecutablePath = executable.string();
      Engine().UpdatePublicKey = key.PublicKeyBase64;
    });
    const std::optional<int> exit_code = RunDownload();
    if (c.swapped) {
      EXPECT_EQ(ReadAll(executable), c.program);
    } else {
      EXPECT_EQ(exit_code, TXInstallDownloadFrm::kFailureExitCode);
      ExpectOneDialog(c.message.empty() ? LgText(kWordSelfUpdateFailedMessage) : c.message, kIconError,
                      XCommandFrame::kCmdClose);
      EXPECT_EQ(ReadAll(executable), running) << "this program stays in place";
      EXPECT_EQ(fs::status(executable).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
      EXPECT_FALSE(fs::exists(folder_ / "Setup Folder" / "setup_bkp")) << "nothing was moved aside";
    }
    program_.reset();
    fs::remove_all(folder_ / "Setup Folder");
  }
}

}  // namespace
}  // namespace kestrom
