// Tests of the language manager: adding packs, the shown list and its filter and order, choosers, activation
// with its fallback, and the start services (registry values, settings, data folder, card and demo modes).
#include "lang/app_wizard.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chooser_doubles.h"
#include "lang/language_handlers.h"
#include "lang/lg.h"
#include "lang/packs/builtin_packs.h"
#include "lang/word_ids.h"
#include "lang_test_util.h"
#include "platform/file_stream.h"
#include "platform/params.h"
#include "platform/registry.h"
#include "platform/special_folders.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::BuildPack;
using testing::ComboChooserDouble;
using testing::MenuChooserDouble;
using testing::PackRecipe;

// Every recipe carries only the OK-button word, so LgText(kWordOkButton) shows which pack is
// active.
PackRecipe Recipe(const char* name, std::uint32_t lg_id, const char* ok_text) {
  PackRecipe recipe;
  recipe.Name = name;
  recipe.LgID = lg_id;
  recipe.Words = {{kWordOkButton, ok_text}};
  return recipe;
}

class AppWizardTest : public testing::LanguageStateTest {
 protected:
  void SetUp() override {
    LanguageStateTest::SetUp();
    // AppVer 510 is the version a pack must carry to be accepted; a pack built for 509 is refused
    // below.
    wizard_.reset(XCreate<TXAppWizard>());
    wizard_->SetAppID(111);
    wizard_->SetAppVer(510);
  }
  void TearDown() override {
    // The wizard goes first because its packs keep pointers to streams in streams_. Since streams_
    // is declared after wizard_, it would otherwise be destroyed before the wizard.
    wizard_.reset();
    LanguageStateTest::TearDown();
  }

  // A pack stream that lives as long as the test.
  XMemoryStream& Stream(const PackRecipe& recipe) {
    // Each stream sits behind a unique_ptr, so its address stays fixed as the vector grows; the
    // wizard keeps that address as the pack's Source.
    streams_.push_back(std::make_unique<XMemoryStream>(BuildPack(recipe)));
    return *streams_.back();
  }
  XMemoryStream& BuiltIn(std::size_t index) {
    // The built-in bytes are copied into a stream of their own. The tests use index 0 as the
    // English pack and index 1 as the Croatian one.
    const std::span<const std::uint8_t> bytes = BuiltInLanguagePacks()[index].Bytes;
    streams_.push_back(std::make_unique<XMemoryStream>(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    return *streams_.back();
  }
  std::vector<std::string> ShownNames() const {
    std::vector<std::string> names;
    for (const TXLgHeader* header : wizard_->Shown()) names.push_back(header->Name());
    return names;
  }
  std::string TempPath(const std::string& name) const {
    // Needs TMPDIR in the environment; every file these tests write goes into one lang-wizard
    // folder under it.
    const fs::path folder = fs::path(std::getenv("TMPDIR")) / "lang-wizard";
    fs::create_directories(folder);
    return (folder / name).string();
  }

  XOwned<TXAppWizard> wizard_;
  std::vector<std::unique_ptr<XMemoryStream>> streams_;
};

TEST_F(AppWizardTest, IsTheProcessWizard) {
  // Creating a TXAppWizard makes it the process instance, and destroying it clears the instance.
  EXPECT_EQ(TXAppWizard::Instance(), wizard_.get());
  // The defaults before any pack is added are preferred id 9, saving on and an empty locale
  // filter.
  EXPECT_EQ(wizard_->PreferredLgID(), 9u);
  EXPECT_TRUE(wizard_->SaveFlag());
  EXPECT_EQ(wizard_->LocaleFilter().Count(), 0);
  wizard_.reset();
  EXPECT_EQ(TXAppWizard::Instance(), nullptr);
}

TEST_F(AppWizardTest, AddingTheSamePackTwiceKeepsOne) {
  XMemoryStream& english = Stream(Recipe("English", 9, "OK"));
  EXPECT_TRUE(wizard_->AddLanguageStream(english));
  // The same stream is refused a second time, and so is a different pack with the same language id
  // 9.
  EXPECT_FALSE(wizard_->AddLanguageStream(english));
  EXPECT_FALSE(wizard_->AddLanguageStream(Stream(Recipe("Other English", 9, "Okay"))));
  EXPECT_EQ(wizard_->Packs().Count(), 1);
  EXPECT_EQ(wizard_->Shown().Count(), 1);
  EXPECT_EQ(wizard_->Packs()[0]->Source(), &english);
  // A pack added from a stream has an empty FileName.
  EXPECT_EQ(wizard_->Packs()[0]->FileName(), "");
}

TEST_F(AppWizardTest, PacksForAnotherVersionAndEmptyStreamsAreNotAdded) {
  PackRecipe old_pack = Recipe("English", 9, "OK");
  old_pack.AppVer = 509;
  // A pack for AppVer 509 is rejected against the wizard's 510, as is a stream with no bytes;
  // neither reaches Packs.
  EXPECT_FALSE(wizard_->AddLanguageStream(Stream(old_pack)));
  XMemoryStream empty;
  EXPECT_FALSE(wizard_->AddLanguageStream(empty));
  EXPECT_EQ(wizard_->Packs().Count(), 0);
}

TEST_F(AppWizardTest, ShownPutsTheDefaultLanguageFirstThenSortsByName) {
  wizard_->AddLanguageStream(Stream(Recipe("Hrvatski", 1050, "U redu")));
  wizard_->AddLanguageStream(Stream(Recipe("Deutsch", 7, "OK")));
  wizard_->AddLanguageStream(Stream(Recipe("English", 9, "OK")));
  // English comes first and the rest follow by name, while Packs keeps the order of adding.
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"English", "Deutsch", "Hrvatski"}));
  // Packs stays in the order added.
  EXPECT_EQ(wizard_->Packs()[0]->Name(), "Hrvatski");

  // A default-language pack whose name sorts last still comes first.
  wizard_->AddLanguageStream(Stream(Recipe("aaa", 5, "x")));
  // Byte-wise, lowercase "aaa" sorts after "Hrvatski", so its second place here does not come from
  // name sorting.
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"English", "aaa", "Deutsch", "Hrvatski"}));
}

TEST_F(AppWizardTest, LocaleFilterChoosesTheShownPacks) {
  wizard_->AddLanguageStream(Stream(Recipe("Hrvatski", 1050, "U redu")));
  wizard_->AddLanguageStream(Stream(Recipe("Deutsch", 7, "OK")));
  wizard_->AddLanguageStream(Stream(Recipe("English", 9, "OK")));
  // Adding to the filter does not rebuild by itself; RebuildLanguageList applies it and shows only
  // the packs whose id is listed.
  wizard_->LocaleFilter().Add("1050");
  wizard_->RebuildLanguageList();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Hrvatski"}));

  // A filter that matches none of the packs counts as no filter, so all three show again.
  wizard_->LocaleFilter().SetLines({"4242"});
  wizard_->RebuildLanguageList();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"English", "Deutsch", "Hrvatski"}));

  // A repeated id shows its pack once. With English filtered out, no pack is moved ahead, so the
  // list is simply by name.
  wizard_->LocaleFilter().SetLines({"7", "1050", "7"});
  wizard_->RebuildLanguageList();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Deutsch", "Hrvatski"}));

  // While notification is suspended the list is not rebuilt.
  wizard_->LocaleFilter().Clear();
  SuspendLanguageNotification();
  wizard_->RebuildLanguageList();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Deutsch", "Hrvatski"}));
  ResumeLanguageNotification(false);
}

// Records how often the language handler ran and which OK text was active at that moment.
struct HandlerCounter {
  int calls = 0;
  std::string ok_text;
  void SetTexts() {
    ++calls;
    ok_text = LgText(kWordOkButton);
  }
};

TEST_F(AppWizardTest, SelectingActivatesThePackAndRunsEveryHandlerOnce) {
  wizard_->AddLanguageStream(Stream(Recipe("Hrvatski", 1050, "U redu")));
  wizard_->AddLanguageStream(Stream(Recipe("English", 9, "OK")));
  HandlerCounter counter;
  RegisterLanguageMethod<&HandlerCounter::SetTexts>(&counter);
  // Reset after registering so that only the calls caused by the selections below are counted.
  counter.calls = 0;
  int changed = 0;
  wizard_->OnLanguageChanged = [&changed](TXAppWizard&) { ++changed; };

  // Indexes count into Shown, here English then Hrvatski; the out-of-range calls run no handler
  // and leave the global language at id 0.
  EXPECT_FALSE(wizard_->SelectLanguage(2));  // the number of shown packs: nothing happens
  EXPECT_FALSE(wizard_->SelectLanguage(-1));
  EXPECT_EQ(counter.calls, 0);
  EXPECT_EQ(GlobalLg().GetLgID(), 0u);

  // Index 1 is Hrvatski. The handler runs once with its texts already active, OnLanguageChanged
  // fires, the preferred id follows the choice, and notification is resumed afterwards.
  EXPECT_TRUE(wizard_->SelectLanguage(1));
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(counter.ok_text, "U redu");
  EXPECT_EQ(GlobalLg().GetLgID(), 1050u);
  EXPECT_EQ(wizard_->PreferredLgID(), 1050u);
  EXPECT_FALSE(LanguageNotificationSuspended());

  // SelectPreferredLanguage activates the shown pack whose id matches the preferred one; for an id
  // that no shown pack has, it still succeeds, as the second call shows.
  wizard_->SetPreferredLgID(9);
  EXPECT_TRUE(wizard_->SelectPreferredLanguage());
  EXPECT_EQ(counter.calls, 2);
  EXPECT_EQ(counter.ok_text, "OK");
  wizard_->SetPreferredLgID(4242);  // not shown: entry 0
  EXPECT_TRUE(wizard_->SelectPreferredLanguage());
  EXPECT_EQ(GlobalLg().GetLgID(), 9u);
  UnregisterLanguageMethod<&HandlerCounter::SetTexts>(&counter);
}

TEST_F(AppWizardTest, BinaryItemsMoveIntoTheGlobalLanguage) {
  PackRecipe recipe = Recipe("English", 9, "OK");
  // A recipe item has a name, a data class and bytes; after activation GlobalLg holds it with all
  // three intact.
  recipe.Items = {{"flag", ".png", "PNG bytes"}};
  wizard_->AddLanguageStream(Stream(recipe));
  ASSERT_TRUE(wizard_->SelectLanguage(0));
  ASSERT_EQ(GlobalLg().Items().Count(), 1);
  EXPECT_EQ(GlobalLg().Items()[0]->Name(), "flag");
  EXPECT_EQ(GlobalLg().Items()[0]->Data()->DataClass(), ".png");
  const auto& bytes = GlobalLg().Items()[0]->Data()->DataStream().Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "PNG bytes");
}

TEST_F(AppWizardTest, APackWhoseFileVanishedActivatesTheFirstBuiltInPack) {
  const std::string path = TempPath("deutsch.xlg");
  const std::vector<std::uint8_t> bytes = BuildPack(Recipe("Deutsch", 7, "Gut"));
  // The pack is written to a real file so that deleting it later makes its next activation fail.
  ASSERT_TRUE(ReplaceFileContents(path, bytes.data(), bytes.size(), nullptr));
  ASSERT_TRUE(wizard_->AddLanguageFile(path));
  ASSERT_TRUE(wizard_->AddLanguageStream(BuiltIn(1)));  // Croatian, built in
  ASSERT_TRUE(wizard_->AddLanguageStream(BuiltIn(0)));  // English, built in
  // The file pack sits at index 1 of Shown, between the two built-in packs.
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"English", "Deutsch", "Hrvatski"}));
  EXPECT_EQ(wizard_->Shown()[1]->FileName(), path);
  ComboChooserDouble combo;
  // The attached combo box follows every activation, so its selection shows which pack ended up
  // active.
  wizard_->AttachLanguageControl(combo);

  EXPECT_TRUE(wizard_->SelectLanguage(1));  // the file is still there
  EXPECT_EQ(LgText(kWordOkButton), "Gut");
  EXPECT_EQ(combo.selected, 1);

  fs::remove(path);
  // The vanished file cannot be reloaded. SelectLanguage still returns true after falling back,
  // and the combo box moves to the fallback's entry.
  EXPECT_TRUE(wizard_->SelectLanguage(1));
  EXPECT_EQ(GlobalLg().GetLgID(), 9u);  // the first built-in pack of Shown
  EXPECT_EQ(LgText(kWordOkButton), "OK");
  EXPECT_EQ(combo.selected, 0);
  wizard_->DetachLanguageControl(combo);
}

TEST_F(AppWizardTest, WhenNothingLoadsTheLanguageStays) {
  const std::string path = TempPath("only.xlg");
  const std::vector<std::uint8_t> bytes = BuildPack(Recipe("Deutsch", 7, "Gut"));
  ASSERT_TRUE(ReplaceFileContents(path, bytes.data(), bytes.size(), nullptr));
  ASSERT_TRUE(wizard_->AddLanguageFile(path));
  ASSERT_TRUE(wizard_->SelectLanguage(0));
  fs::remove(path);
  // Here SelectLanguage returns false: the texts of the pack that was active stay in force, and
  // notification is resumed.
  EXPECT_FALSE(wizard_->SelectLanguage(0));  // no built-in pack to fall back on
  EXPECT_EQ(LgText(kWordOkButton), "Gut");
  EXPECT_FALSE(LanguageNotificationSuspended());
}

TEST_F(AppWizardTest, ChoosersAreFilledMarkedAndSwitchTheLanguage) {
  wizard_->AddLanguageStream(Stream(Recipe("Hrvatski", 1050, "U redu")));
  wizard_->AddLanguageStream(Stream(Recipe("English", 9, "OK")));
  MenuChooserDouble menu;
  ComboChooserDouble combo;
  wizard_->AttachLanguageControl(menu);
  wizard_->AttachLanguageControl(combo);
  // Attaching fills each control from Shown at once.
  EXPECT_EQ(wizard_->Controls().size(), 2u);
  // Before any activation nothing is current: the menu checks nothing, the combo box selects its first entry.
  ASSERT_EQ(menu.items.size(), 2u);
  EXPECT_EQ(menu.items[0].Caption, "English");
  EXPECT_EQ(menu.items[1].Caption, "Hrvatski");
  EXPECT_EQ(menu.MarkedEntry(), -1);
  EXPECT_EQ(combo.names, (std::vector<std::string>{"English", "Hrvatski"}));
  EXPECT_EQ(combo.selected, 0);

  // A click on the menu switches the language and marks the new entry in both controls; a pick in
  // the combo box does the same the other way round.
  menu.Click(1);
  EXPECT_EQ(GlobalLg().GetLgID(), 1050u);
  EXPECT_EQ(menu.MarkedEntry(), 1);
  EXPECT_EQ(combo.selected, 1);

  combo.Choose(0);
  EXPECT_EQ(GlobalLg().GetLgID(), 9u);
  EXPECT_EQ(menu.MarkedEntry(), 0);

  // A rebuild refills them, the current language checked and selected.
  wizard_->AddLanguageStream(Stream(Recipe("Deutsch", 7, "Gut")));
  // Adding a pack rebuilds Shown and refills every attached control, with English, the active
  // language, still marked at index 0.
  EXPECT_EQ(menu.items.size(), 3u);
  EXPECT_TRUE(menu.items[0].Checked);
  EXPECT_EQ(combo.names, (std::vector<std::string>{"English", "Deutsch", "Hrvatski"}));
  EXPECT_EQ(combo.selected, 0);

  // Picks are ignored while notification is suspended; negative indexes always.
  SuspendLanguageNotification();
  // The pick at index 2 while suspended leaves id 9, and the negative pick is ignored although
  // notification is back on.
  combo.Choose(2);
  ResumeLanguageNotification(false);
  EXPECT_EQ(GlobalLg().GetLgID(), 9u);
  combo.Choose(-1);
  EXPECT_EQ(GlobalLg().GetLgID(), 9u);

  // A failure while marking stops the marking.
  menu.fail_marking = true;
  // The combo box was attached after the menu, so its unchanged mark count means marking stopped
  // at the menu's failure. The language still switches to Hrvatski, index 2 of English, Deutsch,
  // Hrvatski, and the call still returns true.
  const int marks = combo.marks;
  EXPECT_TRUE(wizard_->SelectLanguage(2));
  EXPECT_EQ(GlobalLg().GetLgID(), 1050u);
  EXPECT_EQ(combo.marks, marks);

  wizard_->DetachLanguageControl(menu);
  // Detaching clears the control's pick callback, so a later pick no longer reaches the wizard.
  EXPECT_FALSE(static_cast<bool>(menu.pick));
  EXPECT_EQ(wizard_->Controls().size(), 1u);
  wizard_->DetachLanguageControl(combo);
}

TEST_F(AppWizardTest, StartUpSequenceOfTheSetupProgram) {
  ASSERT_TRUE(wizard_->AddLanguageStream(BuiltIn(0)));
  ASSERT_TRUE(wizard_->AddLanguageStream(BuiltIn(1)));
  ASSERT_TRUE(wizard_->SelectLanguage(0));
  EXPECT_EQ(GlobalLg().GetLgID(), 9u);
  EXPECT_EQ(LgText(kWordNextButton), "Next");

  TXLocaleComboBox box;
  // With lgfNative the box shows each language's own name, so Croatian appears as "hrvatski"
  // although its pack is named "Hrvatski".
  box.SetFormat(lgfNative);
  wizard_->AttachLanguageControl(box);
  ASSERT_EQ(box.Entries().size(), 2u);
  EXPECT_EQ(box.Entries()[0].Text, "English");
  EXPECT_EQ(box.Entries()[1].Text, "hrvatski");
  EXPECT_EQ(box.SelectedIndex(), 0);

  // UserPicked switches the language through the wizard, as the choosers above do. 1050 in hex is
  // 41a, which LgIDHex writes as four lowercase digits, "041a".
  box.UserPicked(1);
  EXPECT_EQ(GlobalLg().GetLgID(), 1050u);
  EXPECT_EQ(LgText(kWordNextButton), "Dalje");
  EXPECT_EQ(LgIDHex(), "041a");
  EXPECT_EQ(box.SelectedLgID(), 1050u);
  wizard_->DetachLanguageControl(box);
}

// ---- Start services ----

// Settings in a file holding the language id in decimal.
class TestSettings : public XAppSettings {
 public:
  // The position is reset to 0 first so the whole stream is read; its text is parsed as a decimal
  // id.
  bool LoadFromStream(XStream& stream) override {
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    stream.SetPosition(0);
    stream.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    lg_id = static_cast<std::uint32_t>(std::stoul(text));
    return true;
  }
  // Writes lg_id as decimal text, the form the save test reads back from the file.
  bool SaveToStream(XStream& stream) override {
    const std::string text = std::to_string(lg_id);
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    return true;
  }
  // Counts resets, so a test can see LoadSettings clear the settings before it reads them.
  void ResetObject() override {
    lg_id = 0;
    ++resets;
  }
  std::uint32_t SettingsLgID() const override { return lg_id; }
  void SetSettingsLgID(std::uint32_t value) override { lg_id = value; }
  std::string SettingsFileName() const override { return file_name; }
  // Keeps the flag the wizard passes on, for the save test to check.
  void SetSaveFlag(bool flag) override { save_flag = flag; }

  std::uint32_t lg_id = 0;
  std::string file_name;
  int resets = 0;
  bool save_flag = false;
};

void WriteRegistryValue(const std::string& key, const std::string& name, std::int32_t value) {
  // OpenKey with true creates the key if it is missing, then the value is written as an integer.
  XOwned<TXRegistry> registry(XCreate<TXRegistry>());
  ASSERT_TRUE(registry->OpenKey(key, true));
  registry->WriteInteger(name, value);
}

std::optional<XRegValue> ReadRegistryValue(const std::string& key, const std::string& name) {
  XOwned<TXRegistry> registry(XCreate<TXRegistry>(KEY_READ));
  // nullopt means the key itself is missing, which the tests use to show that the wizard never
  // created it.
  if (!registry->OpenKeyReadOnly(key)) return std::nullopt;
  return registry->ReadValue(name);
}

TEST_F(AppWizardTest, LoadSettingsReadsTheRegistryOnlyWithARegKey) {
  // This value must be ignored by the first LoadSettings, which runs with no RegKey.
  WriteRegistryValue("Software", "LgID", 1050);  // what an empty RegKey would find
  WriteRegistryValue("Software\\OrvelTest", "LgID", 7);
  TestSettings settings;
  settings.file_name = TempPath("no-such-settings.txt");
  wizard_->SetSettings(&settings);
  int ini_loads = 0;
  wizard_->OnLoadIni = [&ini_loads](TXAppWizard&) { ++ini_loads; };

  // With no RegKey and no settings file, the settings are reset once, the preferred id keeps its
  // default 9, the run counts as the first, and OnLoadIni fires once.
  wizard_->LoadSettings();
  EXPECT_EQ(settings.resets, 1);
  EXPECT_EQ(settings.lg_id, 0u);
  EXPECT_EQ(wizard_->PreferredLgID(), 9u);
  EXPECT_TRUE(wizard_->FirstRun());
  EXPECT_EQ(ini_loads, 1);

  wizard_->SetRegKey("OrvelTest");
  // With RegKey set, LgID 7 under Software\OrvelTest goes into the settings and becomes the
  // preferred id.
  wizard_->LoadSettings();
  EXPECT_EQ(settings.lg_id, 7u);
  EXPECT_EQ(wizard_->PreferredLgID(), 7u);

  // A settings file wins over the registry.
  std::ofstream(settings.file_name) << "1050";
  wizard_->LoadSettings();
  EXPECT_EQ(wizard_->PreferredLgID(), 1050u);
  // The settings object is a local of this test, so the wizard is detached from it before it goes
  // out of scope.
  wizard_->SetSettings(nullptr);
}

TEST_F(AppWizardTest, SaveSettingsWritesTheCurrentLanguage) {
  ASSERT_TRUE(wizard_->AddLanguageStream(BuiltIn(1)));
  // Only the Croatian built-in pack is added, so index 0 activates id 1050.
  ASSERT_TRUE(wizard_->SelectLanguage(0));
  TestSettings settings;
  settings.file_name = TempPath("settings.txt");
  wizard_->SetSettings(&settings);
  wizard_->SetRegKey("OrvelSave");
  // The wizard's flag is false and the settings' flag true, so a false flag after saving shows
  // that the wizard passed its own flag on.
  wizard_->SetSaveFlag(false);
  settings.save_flag = true;
  int ini_saves = 0;
  wizard_->OnSaveIni = [&ini_saves](TXAppWizard&) { ++ini_saves; };
  wizard_->SaveSettings();
  EXPECT_EQ(ini_saves, 1);
  EXPECT_FALSE(settings.save_flag);
  std::ifstream file(settings.file_name);
  std::string text;
  file >> text;
  EXPECT_EQ(text, "1050");
  // The id is also written under Software\OrvelSave, as a four-byte REG_DWORD.
  const std::optional<XRegValue> value = ReadRegistryValue("Software\\OrvelSave", "LgID");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->Type, REG_DWORD);
  EXPECT_EQ(value->Data, (std::vector<std::uint8_t>{0x1A, 0x04, 0, 0}));
  wizard_->SetSettings(nullptr);
}

TEST_F(AppWizardTest, DataFolderFromTheUsersDataFolderThenFromTheRegistry) {
  wizard_->SetRegKey("OrvelData");
  wizard_->SetDataExt("Orvel");
  // A program folder with no card.ini keeps card mode off.
  wizard_->SetProgramFolder(TempPath("no-card"));
  fs::create_directories(wizard_->ProgramFolder());
  ASSERT_TRUE(wizard_->InitDataFolder());
  EXPECT_FALSE(TXAppWizard::CardMode());
  EXPECT_FALSE(TXAppWizard::DemoMode());
  // The data folder is XdgDataHome() followed directly by the DataExt and a slash. InitDataFolder
  // creates it and records it in the registry.
  EXPECT_EQ(wizard_->DataFolder(), XdgDataHome() + "Orvel/");
  EXPECT_TRUE(fs::is_directory(wizard_->DataFolder()));
  EXPECT_FALSE(wizard_->ReadOnlyData());
  XOwned<TXRegistry> registry(XCreate<TXRegistry>());
  ASSERT_TRUE(registry->OpenKey("Software\\OrvelData", true));
  EXPECT_EQ(registry->ReadString("DataFolder"), XdgDataHome() + "Orvel/");

  const std::string elsewhere = TempPath("elsewhere") + "/";
  registry->WriteString("DataFolder", elsewhere);
  // Once DataFolder is in the registry, the next InitDataFolder uses that value instead of the
  // user's data folder.
  ASSERT_TRUE(wizard_->InitDataFolder());
  EXPECT_EQ(wizard_->DataFolder(), elsewhere);

  // Finish stores the data folder again.
  registry->WriteString("DataFolder", "/somewhere/else/");
  // Finish writes the folder in use back, overwriting the value changed in the registry.
  wizard_->Finish();
  EXPECT_EQ(registry->ReadString("DataFolder"), elsewhere);
}

TEST_F(AppWizardTest, CardModeUsesTheProgramsFolder) {
  const std::string program = TempPath("card-program") + "/";
  fs::create_directories(program);
  // card.ini with a [Card] section, where spaces around key and value and CRLF line ends are
  // accepted; CardMode 2 turns card mode on.
  std::ofstream(program + "card.ini") << "[Card]\r\n CardMode = 2 \r\n";
  wizard_->SetRegKey("OrvelCard");
  wizard_->SetDataExt("Data");
  wizard_->SetProgramFolder(program);
  // In card mode the data folder is the program folder plus the DataExt, and no DataFolder value
  // is written to the registry.
  ASSERT_TRUE(wizard_->InitDataFolder());
  EXPECT_TRUE(TXAppWizard::CardMode());
  EXPECT_EQ(wizard_->DataFolder(), program + "Data/");
  EXPECT_FALSE(ReadRegistryValue("Software\\OrvelCard", "DataFolder").has_value());

  // Zero, a value that is not a number and a missing CardMode key each leave card mode off;
  // InitDataFolder reads the rewritten file anew each time.
  for (const char* text : {"CardMode=0\n", "CardMode=x\n", "Other=1\n"}) {
    SCOPED_TRACE(text);
    std::ofstream(program + "card.ini") << text;
    ASSERT_TRUE(wizard_->InitDataFolder());
    EXPECT_FALSE(TXAppWizard::CardMode());
  }
}

TEST_F(AppWizardTest, DemoModeUsesADemoFolderAndNoRegistry) {
  // With /DEMO on its command line, the new TXVoParams becomes the process instance, and
  // InitDataFolder takes demo mode from it.
  XOwned<TXVoParams> params(XCreate<TXVoParams>(std::vector<std::string>{"program", "/DEMO"}));
  ASSERT_EQ(TXVoParams::Instance(), params.get());
  wizard_->SetRegKey("OrvelDemo");
  wizard_->SetDataExt("Orvel");
  ASSERT_TRUE(wizard_->InitDataFolder());
  EXPECT_TRUE(TXAppWizard::DemoMode());
  // Demo data goes to a demo folder under the user's data folder, and its path is not stored in
  // the registry.
  EXPECT_EQ(wizard_->DataFolder(), XdgDataHome() + "demo/Orvel/");
  EXPECT_FALSE(ReadRegistryValue("Software\\OrvelDemo", "DataFolder").has_value());

  // Without settings, demo mode is a first run; and demo mode writes no language id.
  wizard_->LoadSettings();
  EXPECT_TRUE(wizard_->FirstRun());
  wizard_->SaveSettings();
  EXPECT_FALSE(ReadRegistryValue("Software\\OrvelDemo", "LgID").has_value());
  // Once the params object is gone, the next InitDataFolder turns demo mode off again.
  params.reset();
  wizard_->SetProgramFolder(TempPath("no-card"));
  ASSERT_TRUE(wizard_->InitDataFolder());
  EXPECT_FALSE(TXAppWizard::DemoMode());
}

TEST_F(AppWizardTest, AFolderThatCannotBeMadeFails) {
  const std::string blocker = TempPath("blocker");
  // A regular file where a folder is expected makes creating blocker/data/ fail.
  std::ofstream(blocker) << "a file, not a folder";
  XOwned<TXRegistry> registry(XCreate<TXRegistry>());
  ASSERT_TRUE(registry->OpenKey("Software\\OrvelBlocked", true));
  registry->WriteString("DataFolder", blocker + "/data/");
  wizard_->SetRegKey("OrvelBlocked");
  // Even with read-only data allowed, a folder that cannot be made fails the call and leaves
  // DataFolder empty.
  wizard_->SetAllowReadOnly(true);
  EXPECT_FALSE(wizard_->InitDataFolder());
  EXPECT_EQ(wizard_->DataFolder(), "");
}

TEST_F(AppWizardTest, RunAndFinishCallTheEventsInOrder) {
  std::vector<std::string> log;
  // Each handler appends its own name, so the log shows the order in which Start and Finish fire
  // the events.
  const auto record = [&log](const char* name) { return [&log, name](TXAppWizard&) { log.emplace_back(name); }; };
  wizard_->OnStartApp = record("StartApp");
  wizard_->OnInitApp = record("InitApp");
  wizard_->OnLoadIni = record("LoadIni");
  wizard_->OnLoadData = record("LoadData");
  wizard_->OnLanguageChanged = record("LanguageChanged");
  wizard_->OnSaveData = record("SaveData");
  wizard_->OnSaveIni = record("SaveIni");
  std::chrono::milliseconds delay{0};
  // The delayed-call hook runs the procedure at once and notes the wait that Start asked for, so
  // no timer is needed.
  wizard_->SetDelayedCall([&delay](std::chrono::milliseconds wait, const std::function<void()>& procedure) {
    delay = wait;
    procedure();
  });
  wizard_->SetDataExt("OrvelRun");
  wizard_->SetProgramFolder(TempPath("no-card"));
  ASSERT_TRUE(wizard_->AddLanguageStream(BuiltIn(0)));
  ASSERT_TRUE(wizard_->Start());
  // Start hands part of its work to the delayed call with a 100 ms wait.
  EXPECT_EQ(delay, std::chrono::milliseconds(100));
  wizard_->Finish();
  // LanguageChanged falls between LoadIni and LoadData, so the language is activated after the
  // settings are read and before the data is. Finish then fires SaveData before SaveIni.
  EXPECT_EQ(log, (std::vector<std::string>{"StartApp", "InitApp", "LoadIni", "LanguageChanged", "LoadData", "SaveData",
                                           "SaveIni"}));
}

}  // namespace
}  // namespace kestrom
