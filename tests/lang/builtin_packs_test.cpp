// Tests of the built-in English and Croatian packs: identity, every word of the table with the arguments its
// role gives, the word table's shape, the texts through the global TXLg, and that the embedded bytes are what
// the words files build.
#include "lang/packs/builtin_packs.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang/lg.h"
#include "lang/lg_pack.h"
#include "lang/pack_source.h"
#include "lang/word_format.h"
#include "lang/word_ids.h"
#include "lang_test_util.h"
#include "persistence/qstream.h"

namespace kestrom {
namespace {

// Reads a words file from the directory given by KESTROM_LANG_PACKS_DIR in binary mode, so the
// parser sees the bytes, line endings included, exactly as stored; a file that cannot be opened
// gives an empty string.
std::string ReadSourceFile(const std::string& name) {
  std::ifstream file(std::string(KESTROM_LANG_PACKS_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Each call copies the embedded span into a new vector, so every container or load in these tests
// reads from a stream of its own.
XMemoryStream PackStream(const XBuiltInPack& pack) {
  return XMemoryStream(std::vector<std::uint8_t>(pack.Bytes.begin(), pack.Bytes.end()));
}

// The built-in pack loaded as a whole project.
XOwned<TXLgProject> LoadBuiltIn(const XBuiltInPack& pack) {
  // The app identity is set before loading so the load runs against the built-in constants.
  // EXPECT_TRUE is used instead of ASSERT_TRUE because gtest allows ASSERT_* only in functions
  // returning void.
  XOwned<TXLgProject> project(XCreate<TXLgProject>());
  project->SetAppID(kBuiltInPackAppID);
  project->SetAppVer(kBuiltInPackAppVer);
  XMemoryStream stream = PackStream(pack);
  EXPECT_TRUE(LoadLanguagePack(*project, stream));
  return project;
}

// The expected identity of one pack, with the words file it is built from.
struct PackCase {
  const char* words_file;
  const char* name;
  std::uint32_t lg_id;
  const char* iso;
  const char* english_name;
};
// Index i here must match index i of BuiltInLanguagePacks(), because the loops pair the two arrays
// by position.
const PackCase kPacks[] = {
    {"english.words", "English", 9, "en", "English"},
    {"croatian.words", "Hrvatski", 1050, "hr", "Croatian"},
};

TEST(BuiltInPacksTest, EnglishThenCroatian) {
  ASSERT_EQ(BuiltInLanguagePacks().size(), 2u);
  EXPECT_EQ(BuiltInLanguagePacks()[0].LgID, 9u);
  EXPECT_EQ(BuiltInLanguagePacks()[1].LgID, 1050u);
  // The lookup returns a pointer into the same array, so it is compared by address; an ID with no
  // pack gives nullptr.
  EXPECT_EQ(FindBuiltInLanguagePack(1050), &BuiltInLanguagePacks()[1]);
  EXPECT_EQ(FindBuiltInLanguagePack(7), nullptr);
}

// Checks the pack twice: first the raw container's file record and group layout, then the project
// that LoadLanguagePack builds from the same bytes.
TEST(BuiltInPacksTest, FileRecordAndHeader) {
  for (std::size_t i = 0; i < std::size(kPacks); ++i) {
    const PackCase& c = kPacks[i];
    SCOPED_TRACE(c.name);
    const XBuiltInPack& pack = BuiltInLanguagePacks()[i];
    EXPECT_EQ(pack.Name, c.name);
    XMemoryStream stream = PackStream(pack);
    XOwned<TXQStream> container(XCreate<TXQStream>());
    ASSERT_TRUE(container->Open(ofReadable, &stream));
    EXPECT_EQ(container->FileInfo().Kind, 100u);
    EXPECT_EQ(container->FileInfo().AppID, 111u);
    EXPECT_EQ(container->FileInfo().AppVer, 510u);
    EXPECT_EQ(container->FileInfo().Value4, 0u);
    EXPECT_EQ(container->FileInfo().Value5, 0u);
    EXPECT_EQ(DecodeName(container->FileInfo().Name), "Language");
    ASSERT_EQ(container->Groups().Count(), 1);
    EXPECT_EQ(container->Groups()[0]->Headers.Count(), 1);  // no binary items
    // The container is closed before the stream it reads goes out of scope at the end of the
    // iteration.
    container->Close();

    XOwned<TXLgProject> project = LoadBuiltIn(pack);
    EXPECT_EQ(project->Name(), c.name);
    EXPECT_EQ(project->LgID(), c.lg_id);
    EXPECT_EQ(project->AppID(), 111u);
    EXPECT_EQ(project->AppVer(), 510u);
    EXPECT_EQ(project->Author(), "Kestrom");
    EXPECT_EQ(project->Items().Count(), 0);
  }
}

TEST(BuiltInPacksTest, WordTableHoldsKeys1To3AndEveryIdentifier) {
  for (std::size_t i = 0; i < std::size(kPacks); ++i) {
    const PackCase& c = kPacks[i];
    SCOPED_TRACE(c.name);
    XOwned<TXLgProject> project = LoadBuiltIn(BuiltInLanguagePacks()[i]);
    XOwned<TXLg> lg(XCreate<TXLg>());
    lg->LoadWords(project->Words(), true);
    // The count fixes the table at the three reserved keys plus the 63 words the comment names, so
    // a word added or dropped in a pack fails here. Pairs()[0..2] then check that the reserved
    // keys come first.
    EXPECT_EQ(lg->Words().Count(), 66);  // keys 1, 2, 3 and the 63 words
    EXPECT_EQ(lg->Words().Pairs()[0].Key, 1u);
    EXPECT_EQ(lg->Words().Pairs()[1].Key, 2u);
    EXPECT_EQ(lg->Words().Pairs()[2].Key, 3u);
    EXPECT_EQ(lg->GetLgID(), c.lg_id);
    // Key 2 holds the ISO code and key 3 the English name, as the PackCase rows give them.
    EXPECT_EQ(lg->GetText(2), c.iso);
    EXPECT_EQ(lg->GetText(3), c.english_name);
    for (const XWordInfo& word : kWordTable) {
      SCOPED_TRACE(word.Name);
      const std::string text = lg->GetText(word.Id);
      EXPECT_FALSE(text.empty());
      // Exactly the arguments its role gives; words without arguments hold no specifier.
      const std::optional<int> arguments = CountFormatArguments(text);
      // A word whose role takes arguments must have exactly that many specifiers. Filling each one
      // with "<arg>" must leave no '%': for example, "The file %s could not be written." with one
      // value must count as 1 and come out without a '%'.
      if (word.FormatArguments > 0) {
        ASSERT_TRUE(arguments.has_value()) << text;
        EXPECT_EQ(*arguments, word.FormatArguments) << text;
        std::vector<std::string> values(static_cast<std::size_t>(word.FormatArguments), "<arg>");
        const std::optional<std::string> formatted = FormatWord(text, values);
        ASSERT_TRUE(formatted.has_value());
        EXPECT_EQ(formatted->find('%'), std::string::npos) << *formatted;
      } else {
        // Both an empty optional and a count of zero pass for words that take no arguments.
        EXPECT_TRUE(!arguments || *arguments == 0) << text;
      }
      // Texts are shown as they are: no "#13#10" left for a decoder that will not replace it.
      EXPECT_EQ(text.find("#13#10"), std::string::npos);
    }
  }
}

// Parse errors are printed if parsing fails. CheckProgramWords is compared with an empty vector so
// that any messages appear in the failure output. The last check ties each file to exactly the
// size of kWordTable.
TEST(BuiltInPacksTest, SourcesPassTheProgramCheck) {
  for (const PackCase& c : kPacks) {
    SCOPED_TRACE(c.words_file);
    XLanguagePackSource source;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseLanguagePackSource(ReadSourceFile(c.words_file), source, errors))
        << ::testing::PrintToString(errors);
    EXPECT_TRUE(CompleteLanguagePackSource(source).empty());
    EXPECT_EQ(CheckProgramWords(source), std::vector<std::string>{});
    EXPECT_EQ(source.Words.size(), kWordTable.size());
  }
}

// Rebuilds each pack from its words file and compares the result byte for byte with the embedded
// data, so a words file edited without regenerating the embedded bytes fails here.
TEST(BuiltInPacksTest, EmbeddedBytesAreWhatTheSourcesBuild) {
  for (std::size_t i = 0; i < std::size(kPacks); ++i) {
    SCOPED_TRACE(kPacks[i].words_file);
    XLanguagePackSource source;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseLanguagePackSource(ReadSourceFile(kPacks[i].words_file), source, errors));
    // The result is not checked here, since SourcesPassTheProgramCheck already requires it to be
    // empty.
    CompleteLanguagePackSource(source);
    XOwned<TXLgProject> project(XCreate<TXLgProject>());
    BuildLanguageProject(source, *project);
    XMemoryStream built;
    ASSERT_TRUE(SaveLanguagePack(*project, built));
    const std::span<const std::uint8_t> embedded = BuiltInLanguagePacks()[i].Bytes;
    EXPECT_EQ(built.Bytes(), std::vector<std::uint8_t>(embedded.begin(), embedded.end()));
  }
}

// The fixture empties the global TXLg around the test and checks that no language handler is left
// registered.
class GlobalTextsTest : public testing::LanguageStateTest {};

TEST_F(GlobalTextsTest, TextsInBothLanguages) {
  struct Case {
    std::size_t pack;
    std::uint32_t key;
    const char* text;
  };
  const Case cases[] = {
      {0, kWordOkButton, "OK"},
      {0, kWordCancelButton, "Cancel"},
      {0, kWordNextButton, "Next"},
      {0, kWordBackButton, "Back"},
      {0, kWordExitSetupButton, "Exit Setup"},
      {0, kWordRequiredSuffix, "required"},
      {0, kWordFileWriteFailedMessage, "The file %s could not be written."},
      {1, kWordOkButton, "U redu"},
      {1, kWordCancelButton, "Odustani"},
      {1, kWordNextButton, "Dalje"},
      {1, kWordBackButton, "Natrag"},
      {1, kWordOverwriteButton, "Prepiši"},
      {1, kWordRequiredSuffix, "obavezno"},
      {1, kWordFolderCreateFailedMessage, "Mapu %s nije moguće stvoriti."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XOwned<TXLgProject> project = LoadBuiltIn(BuiltInLanguagePacks()[c.pack]);
    // Clearing before each load keeps texts from the previous case's pack out of the global table.
    GlobalLg().Clear();
    GlobalLg().LoadWords(project->Words(), true);
    EXPECT_EQ(LgText(c.key), c.text);
    // The ID is shown as four lowercase hex digits: 9 gives "0009", and 1050 = 0x41A gives "041a".
    EXPECT_EQ(LgIDHex(), c.pack == 0 ? "0009" : "041a");
  }
  // The rename question ends with a line break: the new file's details follow it directly.
  XOwned<TXLgProject> english = LoadBuiltIn(BuiltInLanguagePacks()[0]);
  GlobalLg().Clear();
  GlobalLg().LoadWords(english->Words(), true);
  const std::string rename = LgText(kWordRenameQuestion);
  // Guards the substr below, which needs at least two characters.
  ASSERT_GE(rename.size(), 2u);
  EXPECT_EQ(rename.substr(rename.size() - 2), "\r\n");
}

}  // namespace
}  // namespace kestrom
