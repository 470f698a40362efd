// Tests of "kestrom-pack lang build" and "kestrom-pack lang show", run as a program.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang/pack_source.h"
#include "lang/packs/builtin_packs.h"
#include "platform/file_stream.h"
#include "support/run_program.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

using testing::RunResult;

// Runs kestrom-pack with `arguments` (already quoted for the shell); with `errors_too`, standard error is
// captured after standard output, else discarded.
RunResult RunPack(const std::string& arguments, bool errors_too = false) {
  // The tool path is single-quoted so spaces keep it one shell word; "2>&1" joins standard error
  // to result.out, where tests search the tool's messages.
  return testing::RunShell(std::string("'") + KESTROM_PACK_TOOL + "' " + arguments +
                           (errors_too ? " 2>&1" : " 2>/dev/null"));
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

class PackToolLangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test uses this one folder and reuses file names such as shown.xlg, each write
    // replacing the earlier contents.
    folder_ = fs::path(std::getenv("TMPDIR")) / "pack-tool-lang";
    fs::create_directories(folder_);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::string SourcePath(const std::string& name) const { return std::string(KESTROM_LANG_PACKS_DIR) + "/" + name; }
  std::string WriteFile(const std::string& name, const std::string& text) const {
    std::string path = Path(name);
    EXPECT_TRUE(ReplaceFileContents(path, text.data(), text.size(), nullptr));
    return path;
  }
  XLanguagePackSource Parse(const std::string& text) const {
    XLanguagePackSource source;
    std::vector<std::string> errors;
    // On a parse failure the parser's error list is printed with the failing check.
    EXPECT_TRUE(ParseLanguagePackSource(text, source, errors)) << ::testing::PrintToString(errors);
    // Every parsed source is completed the same way, so fields the completion fills in compare
    // alike on both sides.
    CompleteLanguagePackSource(source);
    return source;
  }

  fs::path folder_;
};

// Listed in the order of BuiltInLanguagePacks(): index i names the source of embedded pack i, so
// index 1 is the Croatian pack used further down.
const char* const kWordsFiles[] = {"english.words", "croatian.words"};

TEST_F(PackToolLangTest, BuildMakesTheEmbeddedBytes) {
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(kWordsFiles[i]);
    const std::string out = Path("built.xlg");
    // Building the checked-in source must give exactly the embedded bytes, so the embedded packs
    // and their sources cannot drift apart unnoticed.
    const RunResult result = RunPack("lang build " + Quote(SourcePath(kWordsFiles[i])) + " -o " + Quote(out));
    ASSERT_EQ(result.status, 0) << result.out;
    const std::string bytes = ReadFile(out);
    const std::span<const std::uint8_t> embedded = BuiltInLanguagePacks()[i].Bytes;
    EXPECT_EQ(bytes, std::string(embedded.begin(), embedded.end()));
  }
}

TEST_F(PackToolLangTest, ShowGivesBackTheSourceTexts) {
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(kWordsFiles[i]);
    const std::span<const std::uint8_t> embedded = BuiltInLanguagePacks()[i].Bytes;
    const std::string pack = WriteFile("shown.xlg", std::string(embedded.begin(), embedded.end()));
    const RunResult shown = RunPack("lang show " + Quote(pack));
    ASSERT_EQ(shown.status, 0);
    // The printed text is parsed back as a source, so the checks below compare fields, not layout.
    const XLanguagePackSource from_pack = Parse(shown.out);
    const XLanguagePackSource from_source = Parse(ReadFile(SourcePath(kWordsFiles[i])));
    EXPECT_EQ(from_pack.Name, from_source.Name);
    EXPECT_EQ(from_pack.LgID, from_source.LgID);
    EXPECT_EQ(from_pack.Iso, from_source.Iso);
    EXPECT_EQ(from_pack.EnglishName, from_source.EnglishName);
    // AppID and AppVer are checked against fixed values, the application and version the packs are
    // for, as the last but one test shows.
    EXPECT_EQ(from_pack.AppID, 111u);
    EXPECT_EQ(from_pack.AppVer, 510u);
    EXPECT_EQ(from_pack.Author, from_source.Author);
    EXPECT_EQ(from_pack.Words, from_source.Words);

    // What show prints builds the same pack again.
    const std::string words = WriteFile("shown.words", shown.out);
    const std::string rebuilt = Path("rebuilt.xlg");
    ASSERT_EQ(RunPack("lang build " + Quote(words) + " -o " + Quote(rebuilt)).status, 0);
    // The round trip must reproduce the embedded bytes exactly, so show may drop nothing the build
    // needs.
    EXPECT_EQ(ReadFile(rebuilt), std::string(embedded.begin(), embedded.end()));
  }
}

TEST_F(PackToolLangTest, ShowPrintsOneWordPerLine) {
  const std::span<const std::uint8_t> embedded = BuiltInLanguagePacks()[1].Bytes;
  const std::string pack = WriteFile("hr.xlg", std::string(embedded.begin(), embedded.end()));
  const RunResult shown = RunPack("lang show " + Quote(pack));
  ASSERT_EQ(shown.status, 0);
  // Keys are padded to 27 characters before " = ": "@Name" (5 characters) gets 22 spaces and
  // "OverwriteButton" (15) gets 12. The leading newline makes each match begin at a line start.
  EXPECT_NE(shown.out.find("\n@Name                      = Hrvatski\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\nOverwriteButton            = Prepiši\n"), std::string::npos);
  // A line break inside a value is printed as the two characters backslash and n, then the real
  // line end follows.
  EXPECT_NE(shown.out.find("Prepiši da biste je zamijenili.\\n\n"), std::string::npos);
}

TEST_F(PackToolLangTest, OptionsOverrideTheHeaderAndNoCheckAllowsAPartialPack) {
  // The source gives only the application, its version and one word; name, language number and ISO
  // code come from the options.
  const std::string words = WriteFile("partial.words", "@AppID = 111\n@AppVer = 510\nOkButton = Gut\n");
  const std::string out = Path("partial.xlg");
  // Without --no-check the missing words are reported.
  const RunResult refused =
      RunPack("lang build " + Quote(words) + " -o " + Quote(out) + " --name Deutsch --lgid 7 --iso de", true);
  // Status 1 marks a problem with the input; a misused command line answers 2, as the next test
  // shows.
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("CancelButton (8100BEF5) is missing"), std::string::npos) << refused.out;
  EXPECT_FALSE(fs::exists(out));

  const RunResult built = RunPack("lang build " + Quote(words) + " -o " + Quote(out) +
                                  " --name Deutsch --lgid 7 --iso de --author Ana --no-check");
  ASSERT_EQ(built.status, 0);
  const RunResult shown = RunPack("lang show " + Quote(out));
  ASSERT_EQ(shown.status, 0);
  const XLanguagePackSource source = Parse(shown.out);
  EXPECT_EQ(source.Name, "Deutsch");
  EXPECT_EQ(source.LgID, 7u);
  EXPECT_EQ(source.Iso, "de");
  // No option or source line gives the English name, yet the pack shows German.
  EXPECT_EQ(source.EnglishName, "German");
  EXPECT_EQ(source.Author, "Ana");
  // Only the one word given is stored, under its number.
  EXPECT_EQ(source.Words, (std::vector<XWordPair>{{0x81004792, "Gut"}}));

  // The pack is for application 111 version 510: loading it for another version fails.
  EXPECT_EQ(RunPack("lang show " + Quote(out) + " --app-ver 509").status, 1);
}

TEST_F(PackToolLangTest, ProblemsAndFaults) {
  const std::string bad = WriteFile("bad.words", "@Name = X\nOkButon = OK\n");
  const RunResult result = RunPack("lang build " + Quote(bad) + " -o " + Quote(Path("bad.xlg")), true);
  EXPECT_EQ(result.status, 1);
  // The misspelt word name is reported with its line number; the report also names @LgID, which
  // this source never sets.
  EXPECT_NE(result.out.find("line 2: \"OkButon\" is neither a word"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("@LgID"), std::string::npos);

  // A missing input file, like text that is not a pack, is an input problem: status 1.
  EXPECT_EQ(RunPack("lang build " + Quote(Path("missing.words")) + " -o " + Quote(Path("x.xlg"))).status, 1);
  const std::string not_a_pack = WriteFile("not.xlg", "just text");
  EXPECT_EQ(RunPack("lang show " + Quote(not_a_pack)).status, 1);
  // A command line missing its subcommand or the -o option answers status 2.
  EXPECT_EQ(RunPack("lang").status, 2);
  EXPECT_EQ(RunPack("lang build " + Quote(bad)).status, 2);  // no -o
}

}  // namespace
}  // namespace kestrom
