// Tests of the path macro expansion: the expander registry, the text tags, and TXVoSystem's macros.
#include "platform/expander.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/core_app.h"
#include "core/date_time.h"
#include "platform/vo_system.h"
#include "support/scoped_environment.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnvironment;

// A fresh home with XDG folders under the sandbox's temporary folder, made the environment's for one test.
class FreshHome {
 public:
  // The root is removed before anything is created, so a tree left behind by an interrupted
  // earlier run cannot leak into this test; setting XDG_DATA_HOME to nullopt leaves it unset, so
  // program files fall back to the home-based default.
  explicit FreshHome(const std::string& name) : root_(fs::path(std::getenv("TMPDIR")) / name) {
    fs::remove_all(root_);
    fs::create_directories(Home() / ".config");
    environment_.Set("HOME", Home().string());
    environment_.Set("XDG_CONFIG_HOME", (Home() / ".config").string());
    environment_.Set("XDG_DATA_HOME", std::nullopt);
  }
  ~FreshHome() { fs::remove_all(root_); }

  fs::path Root() const { return root_; }
  fs::path Home() const { return root_ / "home"; }
  std::string HomeSlash() const { return Home().string() + "/"; }
  ScopedEnvironment& Environment() { return environment_; }

  // Writes the file under the folder XDG_CONFIG_HOME points to, replacing any earlier content; the
  // "$HOME" references in the text are left for the system under test to expand.
  void WriteUserDirs(const std::string& text) const {
    std::ofstream(Home() / ".config" / "user-dirs.dirs", std::ios::binary) << text;
  }

 private:
  fs::path root_;
  ScopedEnvironment environment_;
};

// Expanders used to watch the order of the registry: each appends its owner's text.
std::string AppendOwner(void* owner, const std::string& text) { return text + *static_cast<std::string*>(owner); }
// A function distinct from AppendOwner, so that unregistering can be checked against a pair whose
// owner matches but whose function does not.
std::string AppendOwnerTwice(void* owner, const std::string& text) {
  return text + *static_cast<std::string*>(owner) + *static_cast<std::string*>(owner);
}
// AToB and BToValue form a chain whose result depends on which of the two runs first.
std::string AToB(void*, const std::string& text) { return ReplaceMacro(text, "<a>", "<b>"); }
std::string BToValue(void*, const std::string& text) { return ReplaceMacro(text, "<b>", "B"); }
// Produces a tag rather than a final value, so the tag step can be seen acting on an expander's
// output.
std::string MakeLowTag(void*, const std::string& text) { return ReplaceMacro(text, "<x>", "ABC<low>"); }

class ExpanderTest : public ::testing::Test {
 protected:
  // The expander registry is shared by the whole process; a registration left over from one test
  // would change every later Expand result, so each test must unregister all it registers,
  // including the one a TXVoSystem makes.
  void SetUp() override { ASSERT_EQ(RegisteredExpanderCount(), 0) << "a test left an expander registered"; }
  void TearDown() override { EXPECT_EQ(RegisteredExpanderCount(), 0); }
};

// Trace of the first order: AToB turns "x<a>y<b>" into "x<b>y<b>", then BToValue gives "xByB"; in
// the reversed order BToValue gives "x<a>yB", and AToB then gives "x<b>yB".
TEST_F(ExpanderTest, ExpandersRunInRegistrationOrder) {
  RegisterExpander(&AToB, nullptr);
  RegisterExpander(&BToValue, nullptr);
  EXPECT_EQ(Expand("x<a>y<b>"), "xByB");
  UnregisterExpander(&AToB, nullptr);
  UnregisterExpander(&BToValue, nullptr);

  RegisterExpander(&BToValue, nullptr);
  RegisterExpander(&AToB, nullptr);
  EXPECT_EQ(Expand("x<a>y<b>"), "x<b>yB") << "the later expander's output is not seen by the earlier one";
  UnregisterExpander(&BToValue, nullptr);
  UnregisterExpander(&AToB, nullptr);
}

TEST_F(ExpanderTest, UnregisterRemovesTheFirstPairEqualInFunctionAndOwner) {
  std::string a = "a", b = "b", c = "c";
  RegisterExpander(&AppendOwner, &a);
  RegisterExpander(&AppendOwner, &b);
  RegisterExpander(&AppendOwner, &a);
  RegisterExpander(&AppendOwnerTwice, &c);
  // Each expander appends in registration order: "a", "b", "a", then "c" twice from
  // AppendOwnerTwice.
  EXPECT_EQ(Expand(""), "abacc");

  UnregisterExpander(&AppendOwner, &c);       // function matches, owner does not
  UnregisterExpander(&AppendOwnerTwice, &a);  // owner matches, function does not
  EXPECT_EQ(Expand(""), "abacc");

  // Only the first of the two equal pairs is removed, so the leading "a" goes and the later one
  // stays.
  UnregisterExpander(&AppendOwner, &a);  // the first of the two
  EXPECT_EQ(Expand(""), "bacc");
  UnregisterExpander(&AppendOwner, &a);
  EXPECT_EQ(Expand(""), "bcc");
  UnregisterExpander(&AppendOwner, &a);  // none left: nothing happens
  EXPECT_EQ(RegisteredExpanderCount(), 2);
  UnregisterExpander(&AppendOwner, &b);
  UnregisterExpander(&AppendOwnerTwice, &c);
}

// MakeLowTag yields "ABC<low>", and the tag step then lowercases it to "abc", showing that tags
// run after all expanders.
TEST_F(ExpanderTest, TagsApplyToTheExpandersResult) {
  RegisterExpander(&MakeLowTag, nullptr);
  EXPECT_EQ(Expand("<x>"), "abc");
  UnregisterExpander(&MakeLowTag, nullptr);
}

TEST_F(ExpanderTest, TagStep) {
  const std::pair<const char*, const char*> cases[] = {
      {"ABC<low>", "abc"},
      {"x<up>y", "XY"},
      {"a<reg>b/c d", "ab_c d"},
      {"no tags here, /path/Mixed Case", "no tags here, /path/Mixed Case"},
      {"a<unknown>b<pf>", "a<unknown>b<pf>"},
      // <low> and <up>: every occurrence, the whole text, Unicode letters.
      {"<low>A<low>B", "ab"},
      {"Radna POVRŠINA<low>", "radna površina"},
      {"čćđšž<up>", "ČĆĐŠŽ"},
      {"A<low><up>b", "AB"},
      {"<low>", ""},
      // <short>: the path unchanged; line-wise, the first tag of a line only; the result trimmed.
      {"a<short>/p/q", "a/p/q"},
      {"a<short>b<short>c", "ab<short>c"},
      {" l1<short>/x \r\nl2\rl3<short>/y\n", "l1/x \nl2\nl3/y"},
      // <reg>: trimmed, then every character outside the set becomes one "_".
      {"a<reg>!#*-.:_09AZaz", "a!#*-.:_09AZaz"},
      {"  a<reg>  b c  ", "ab c"},
      {"HKCU\\Key<reg>b\\c\td", "HKCU\\Keyb_c_d"},
      {"a<reg>b<reg>c", "ab_reg_c"},
      {"a<reg>č", "a_"},                     // two bytes, one character
      {"a<reg>\xC3\xBF", "a_"},              // U+00FF, in 128..255
      {"a<reg>x\xE2\x82\xACy", "ax_y"},      // U+20AC, three bytes
      {"a<reg>x\xF0\x9F\x98\x80y", "ax_y"},  // U+1F600, four bytes
      {"a<reg>x\xFF\xFEy", "ax__y"},         // bytes that are not UTF-8: one "_" each
      {"l1<reg>a/b\nl2/c\nl3<reg>d e", "l1a_b\nl2/c\nl3d e"},
      // The order of the tags: <up> turns later tags into text that stays.
      {"x<up><reg>y", "X<REG>Y"},
      {"x<low><reg>Y/Z", "xy_z"},
  };
  // No expander is registered here, so only the tag step changes the input.
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(Expand(input), expected);
  }
}

// The replacement is not scanned again, so replacing "<x>" with "<x><x>" ends after one pass; the
// uppercase "<X>" is not an exact match and stays.
TEST(ReplaceMacroTest, EveryOccurrenceExactAndNotRescanned) {
  EXPECT_EQ(ReplaceMacro("<x><X><x>", "<x>", "<x><x>"), "<x><x><X><x><x>");
  // Only the inner exact "<x>" matches; the outer brackets become plain text around the value.
  EXPECT_EQ(ReplaceMacro("<<x>>", "<x>", "y"), "<y>");
  // An empty pattern leaves the text unchanged instead of matching everywhere.
  EXPECT_EQ(ReplaceMacro("abc", "", "y"), "abc");
  EXPECT_EQ(ReplaceMacro("", "<x>", "y"), "");
}

// An application core with a fixed clock.
class FixedClockApp : public TXVoCoreApp {
 public:
  // Creating this object makes it TXVoCoreApp::Instance(), which is how "<now>" reads the fixed
  // clock.
  FixedClockApp(TDateTime today, TDateTime time_of_day) : today_(today), time_of_day_(time_of_day) {}
  TDateTime Today() const override { return today_; }
  TDateTime TimeOfDay() const override { return time_of_day_; }

 private:
  TDateTime today_;
  TDateTime time_of_day_;
};

// Trace of the first case: 15 March 2024 is day 45366 counted from 30 December 1899, and 13:00 is
// 13/24 = 0.541666 of a day; times 10000 that is 5416.66, truncated to 5416. Eight seconds is
// 0.0000926 of a day, giving 0.926 and so "0", printed without padding.
TEST_F(ExpanderTest, NowIsTheDayCountAndTheTimeOfDayTimes10000) {
  ASSERT_EQ(TXVoCoreApp::Instance(), nullptr);
  struct Case {
    TDateTime today, time_of_day;
    const char* expected;
  };
  const Case cases[] = {
      {EncodeDate(2024, 3, 15), EncodeTime(13, 0, 0, 0), "45366.5416"},  // 0.541666... truncated
      {EncodeDate(1899, 12, 30), 0.0, "0.0"},
      {EncodeDate(2000, 1, 1), 0.75, "36526.7500"},
      {EncodeDate(2000, 1, 1), EncodeTime(0, 0, 8, 0), "36526.0"},  // 0.9259 truncated
      {EncodeDate(2000, 1, 1), EncodeTime(23, 59, 59, 999), "36526.9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The app is destroyed at the end of each iteration, so every case starts with no instance and
    // the next one can take its place.
    XOwned<FixedClockApp> app(XCreate<FixedClockApp>(c.today, c.time_of_day));
    ASSERT_EQ(TXVoCoreApp::Instance(), app.get());
    EXPECT_EQ(Expand("<now>"), c.expected);
    EXPECT_EQ(Expand("log-<now>-<now>.txt"), std::string("log-") + c.expected + "-" + c.expected + ".txt");
  }
  EXPECT_EQ(Expand("<NOW>"), "<NOW>") << "tags are case-sensitive";
}

// Without a core app the value cannot be pinned down, so only its shape is checked: a day count, a
// dot, and a fraction below 10000.
TEST_F(ExpanderTest, NowWithoutAnApplicationCoreUsesTheSystemClock) {
  ASSERT_EQ(TXVoCoreApp::Instance(), nullptr);
  const std::string now = Expand("<now>");
  const std::size_t dot = now.find('.');
  ASSERT_NE(dot, std::string::npos) << now;
  EXPECT_GT(std::stol(now.substr(0, dot)), 45000) << "a day after 2023";
  EXPECT_LT(std::stol(now.substr(dot + 1)), 10000);
}

// --- TXVoSystem ------------------------------------------------------------------------------------------

TEST_F(ExpanderTest, SystemMacrosOfAUserRun) {
  // TMPDIR is pointed at the test root so that "<tmp>" has a known value; the user-dirs file names
  // no pictures folder, so "<mypictures>" falls back to the home folder.
  FreshHome home("vo-system-user");
  home.Environment().Set("TMPDIR", home.Root().string());
  home.WriteUserDirs(
      "XDG_DESKTOP_DIR=\"$HOME/Radna površina\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenti\"\n"
      "XDG_MUSIC_DIR=\"$HOME/Glazba\"\n");
  // Construction registers exactly one expander and sets TXVoSystem::Instance(); both are undone
  // on destruction, as checked at the end of the test.
  XOwned<TXVoSystem> system(XCreate<TXVoSystem>(XFolderScope::kUser));
  EXPECT_FALSE(system->AllUsers());
  EXPECT_EQ(TXVoSystem::Instance(), system.get());
  EXPECT_EQ(RegisteredExpanderCount(), 1);

  const std::string h = home.HomeSlash();
  const std::map<std::string, std::string> expected = {
      {"<win>", h + ".config/kestrom/"},
      {"<tmp>", home.Root().string() + "/"},
      {"<pf>", h + ".local/share/"},
      {"<wpf>", h + "Programs/"},
      {"<home>", h},
      {"<desk>", h + "Radna površina/"},
      {"<appdata>", h + ".config/"},
      {"<mydoc>", h + "Dokumenti/"},
      {"<mymusic>", h + "Glazba/"},
      {"<mypictures>", h},
  };
  for (const auto& [macro, value] : expected) {
    SCOPED_TRACE(macro);
    EXPECT_EQ(system->MacroValue(macro), value);
    EXPECT_EQ(Expand(macro + "x"), value + "x");
  }
  // Creating the system makes the special folders it names, but not the "<win>" folder.
  EXPECT_TRUE(fs::is_directory(h + "Radna površina")) << "special folders are created";
  EXPECT_TRUE(fs::is_directory(h + ".local/share"));
  EXPECT_FALSE(fs::exists(h + ".config/kestrom")) << "<win> is a value only";

  const std::string sys = system->SystemFolder();
  // The system folder depends on the host: either "/usr/lib/" itself or an existing subfolder of
  // it that ends in a slash.
  EXPECT_TRUE(sys == "/usr/lib/" || (sys.rfind("/usr/lib/", 0) == 0 && sys.back() == '/' && fs::is_directory(sys)))
      << sys;
  EXPECT_EQ(Expand("<sys>"), sys);
  EXPECT_LE(system->ComputerName().size(), 15u);
  EXPECT_EQ(Expand("<com>"), system->ComputerName());
  EXPECT_FALSE(system->UserName().empty());
  EXPECT_EQ(Expand("<user>"), system->UserName());

  // The order of the table and the macro names.
  const char* order[] = {"<win>",     "<sys>",   "<tmp>",     "<pf>",         "<wpf>", "<home>", "<desk>",
                         "<appdata>", "<mydoc>", "<mymusic>", "<mypictures>", "<com>", "<user>"};
  // The table's size and names must match this order one for one.
  ASSERT_EQ(system->Macros().size(), std::size(order));
  for (std::size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(system->Macros()[i].Name, order[i]);

  // Every occurrence, exact and case-sensitive; unknown macros stay.
  EXPECT_EQ(Expand("<home>|<home>|<HOME>|<homes>"), h + "|" + h + "|<HOME>|<homes>");
  std::string upper = h + "DOKUMENTI/";
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // "<up>" acts after the macro has been replaced, so the whole expanded path is uppercased,
  // "Dokumenti" included.
  EXPECT_EQ(Expand("<mydoc><up>"), upper) << "macros first, then the tags";
  // Destroying the system unregisters its expander, so "<home>" is afterwards left as literal
  // text.
  system.reset();
  EXPECT_EQ(RegisteredExpanderCount(), 0) << "the expander is unregistered on destruction";
  EXPECT_EQ(TXVoSystem::Instance(), nullptr);
  EXPECT_EQ(Expand("<home>"), "<home>");
}

TEST_F(ExpanderTest, WpfWithAnUnusableHomeIsTheDocumentsFolderFollowedByPrograms) {
  FreshHome home("vo-system-no-home");
  const std::string docs = (home.Root() / "docs").string();
  home.WriteUserDirs("XDG_DOCUMENTS_DIR=\"" + docs + "\"\n");
  // An unset, an empty and a relative HOME are each treated as unusable, so every value that
  // depends on the home falls back to the documents folder.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative/home")}) {
    SCOPED_TRACE(value ? "HOME=\"" + *value + "\"" : std::string("HOME unset"));
    home.Environment().Set("HOME", value);
    XOwned<TXVoSystem> system(XCreate<TXVoSystem>(XFolderScope::kUser));
    // The documents folder comes from the absolute path in user-dirs.dirs, still found through
    // XDG_CONFIG_HOME.
    EXPECT_EQ(system->DocumentsFolder(), docs + "/");
    EXPECT_EQ(system->HomeFolder(), docs + "/");
    // "<wpf>" is the home value followed by "Programs/", so here it sits under the documents
    // folder.
    EXPECT_EQ(Expand("<wpf>"), docs + "/Programs/");
    EXPECT_EQ(system->AppDataFolder(), home.Home().string() + "/.config/") << "XDG_CONFIG_HOME is still set";
    EXPECT_EQ(system->DesktopFolder(), "") << "no desktop without a home";
    EXPECT_EQ(system->MusicFolder(), docs + "/My Music/") << "the table's fallback";
    EXPECT_EQ(system->PicturesFolder(), docs + "/My Pictures/");
    EXPECT_EQ(system->ProgramFilesFolder(), "/opt/") << "no $XDG_DATA_HOME without a home";
  }
}

// With neither HOME nor XDG_CONFIG_HOME, the documents folder is empty, and every folder derived
// from it is empty too.
TEST_F(ExpanderTest, AppDataFallsBackToTheDocumentsFolder) {
  FreshHome home("vo-system-no-config");
  home.Environment().Set("XDG_CONFIG_HOME", std::nullopt);
  home.Environment().Set("HOME", std::nullopt);
  XOwned<TXVoSystem> system(XCreate<TXVoSystem>(XFolderScope::kUser));
  EXPECT_EQ(system->DocumentsFolder(), "") << "neither a home nor a config home";
  EXPECT_EQ(system->AppDataFolder(), "");
  EXPECT_EQ(system->WindowsFolder(), "");
  EXPECT_EQ(system->HomeFolder(), "");
  // The rule appends "Programs/" to an empty home, which leaves a relative path.
  EXPECT_EQ(system->UserProgramsFolder(), "Programs/") << "the table's rule, even when it leaves a relative path";
}

TEST_F(ExpanderTest, ProgramFilesWithoutTheSpecialFolderIsOpt) {
  FreshHome home("vo-system-no-pf");
  // A regular file stands where the parent of XDG_DATA_HOME should be, so that folder cannot be
  // created and "<pf>" falls back to "/opt/".
  const fs::path blocker = home.Root() / "blocker";
  std::ofstream(blocker) << "a file where a folder should be";
  home.Environment().Set("XDG_DATA_HOME", (blocker / "share").string());
  XOwned<TXVoSystem> system(XCreate<TXVoSystem>(XFolderScope::kUser));
  EXPECT_EQ(Expand("<pf>"), "/opt/");
}

TEST_F(ExpanderTest, TempFolderPreference) {
  FreshHome home("vo-system-tmp");
  const std::string tmp = (home.Root() / "tmp").string();
  fs::create_directories(tmp);
  // An absolute TMPDIR that names an existing folder is used, with a slash added.
  home.Environment().Set("TMPDIR", tmp);
  {
    XOwned<TXVoSystem> system(XCreate<TXVoSystem>(XFolderScope::kUser));
    EXPECT_EQ(system->TempFolder(), tmp + "/");
  }
  // Empty, relative and nonexistent values are each rejected in favour of "/tmp/".
  for (const char* unusable : {"", "relative", "/nonexistent-kestrom-tmp"}) {
    SCOPED_TRACE(unusable);
    home.Environment().Set("TMPDIR", unusable);
    XOwned<TXVoSystem> system(XCreate<TXVoSystem>(XFolderScope::kUser));
    EXPECT_EQ(system->TempFolder(), "/tmp/");
  }
}

// The all-users scope uses fixed system paths; the home may still be named because it exists, but
// nothing is created under it.
TEST_F(ExpanderTest, SystemMacrosOfAnAllUsersRun) {
  FreshHome home("vo-system-root");
  XOwned<TXVoSystem> system(XCreate<TXVoSystem>(XFolderScope::kAllUsers));
  EXPECT_TRUE(system->AllUsers());
  EXPECT_EQ(system->WindowsFolder(), "/etc/opt/kestrom/");
  EXPECT_EQ(system->DesktopFolder(), "") << "root has no desktop";
  EXPECT_EQ(system->ProgramFilesFolder(), "/opt/");
  EXPECT_EQ(system->DocumentsFolder(), home.HomeSlash()) << "the home exists, so it may be named";
  EXPECT_EQ(system->HomeFolder(), home.HomeSlash());
  EXPECT_FALSE(fs::exists(home.Home() / "Desktop"));
  EXPECT_FALSE(fs::exists(home.Home() / ".local")) << "nothing is created under $HOME in an all-users run";
}

// Indexes 0 to 3 map to the four verbs; any other index, including a negative one, gives an empty
// string.
TEST(TXVoSystemTest, ShellVerbs) {
  EXPECT_EQ(TXVoSystem::ShellVerb(0), "open");
  EXPECT_EQ(TXVoSystem::ShellVerb(1), "print");
  EXPECT_EQ(TXVoSystem::ShellVerb(2), "install");
  EXPECT_EQ(TXVoSystem::ShellVerb(3), "explore");
  EXPECT_EQ(TXVoSystem::ShellVerb(4), "");
  EXPECT_EQ(TXVoSystem::ShellVerb(-1), "");
}

}  // namespace
}  // namespace kestrom
