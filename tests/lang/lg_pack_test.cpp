// Tests of language packs: header properties and documents, header lists, the pack layout written by the
// language filer, loading by mode, and packs refused for another application.
#include "lang/lg_pack.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "lang_test_util.h"
#include "persistence/error_codes.h"
#include "persistence/object_document.h"
#include "persistence/qstream.h"

namespace kestrom {
namespace {

using testing::BuildPack;
using testing::PackRecipe;

// The object document writes the class name first and then the header properties in a fixed order,
// and escapes & as &amp;.
TEST(LgHeaderTest, DocumentHoldsTheHeaderPropertiesInOrder) {
  RegisterLangClasses();
  XOwned<TXLgProject> project(XCreate<TXLgProject>());
  project->SetName("English");
  project->SetLgID(9);
  project->SetAppID(111);
  project->SetAppVer(510);
  project->SetAuthor("Kestrom & co");
  // These word bytes never show in the expected text, so the document carries header properties
  // only.
  project->Words().Bytes() = {'x'};
  XMemoryStream document;
  ASSERT_TRUE(TXObjectComponent::SaveObjectDocument(*project, document));
  const std::string text(document.Bytes().begin(), document.Bytes().end());
  EXPECT_EQ(
      text,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<objects><o name=\"\"><p name=\"ObjClassName\">TXLgProject</p>"
      "<o name=\"Obj\"><p name=\"Name\">English</p><p name=\"LgID\">9</p><p name=\"AppID\">111</p>"
      "<p name=\"AppVer\">510</p><p name=\"Author\">Kestrom &amp; co</p></o></o></objects>\r\n");
}

// Assign must carry every header field plus words and items, and Clear must reset all of them, not
// just the strings.
TEST(LgHeaderTest, ClearAndAssignCoverEveryField) {
  XOwned<TXLgProject> project(XCreate<TXLgProject>());
  project->SetName("Deutsch");
  project->SetLgID(7);
  project->SetAppID(1);
  project->SetAppVer(2);
  project->SetRevision("r");
  project->SetAuthor("a");
  project->SetContact("c");
  project->SetComments("m");
  project->SetData("d");
  project->SetFileName("/tmp/de.xlg");
  XStringStream source("s");
  project->SetSource(&source);
  project->Words().Bytes() = {'w'};
  XStringStream bytes("item");
  project->Items().Add(".bin", bytes, "item");

  XOwned<TXLgProject> copy(XCreate<TXLgProject>());
  copy->Assign(project.get());
  EXPECT_EQ(copy->Name(), "Deutsch");
  EXPECT_EQ(copy->LgID(), 7u);
  EXPECT_EQ(copy->AppID(), 1u);
  EXPECT_EQ(copy->AppVer(), 2u);
  EXPECT_EQ(copy->Revision(), "r");
  EXPECT_EQ(copy->Author(), "a");
  EXPECT_EQ(copy->Contact(), "c");
  EXPECT_EQ(copy->Comments(), "m");
  EXPECT_EQ(copy->Data(), "d");
  EXPECT_EQ(copy->FileName(), "/tmp/de.xlg");
  // The source is compared by address: the copy points at the same stream object.
  EXPECT_EQ(copy->Source(), &source);
  EXPECT_EQ(copy->Words().Bytes(), std::vector<std::uint8_t>{'w'});
  ASSERT_EQ(copy->Items().Count(), 1);
  EXPECT_EQ(copy->Items()[0]->Name(), "item");

  project->Clear();
  EXPECT_EQ(project->Name(), "");
  EXPECT_EQ(project->LgID(), 0u);
  EXPECT_EQ(project->AppVer(), 0u);
  EXPECT_EQ(project->Data(), "");
  EXPECT_EQ(project->FileName(), "");
  EXPECT_EQ(project->Source(), nullptr);
  EXPECT_EQ(project->Words().Size(), 0);
  EXPECT_EQ(project->Items().Count(), 0);
}

// IndexOfLgID answers the insertion position or -1. The only header given a source sits at index
// 2, and FirstBuiltIn answers 2.
TEST(LgHeaderListTest, LookupsAndSorting) {
  TXLgHeaderList list;
  const auto add = [&list](const char* name, std::uint32_t lg_id) {
    TXLgHeader* header = list.Add();
    header->SetName(name);
    header->SetLgID(lg_id);
    return header;
  };
  add("hrvatski", 1050);
  add("Deutsch", 7);
  XStringStream stream("x");
  add("Čeština", 5)->SetSource(&stream);
  add("english", 9);
  EXPECT_EQ(list.IndexOfLgID(7), 1);
  EXPECT_EQ(list.IndexOfLgID(8), -1);
  EXPECT_EQ(list.FirstBuiltIn(), 2);
  // Sorting ignores letter case, so "english" lands between "Deutsch" and "hrvatski".
  list.SortByName();
  std::vector<std::string> names;
  for (const TXLgHeader* header : list) names.push_back(header->Name());
  // Letter case does not count; "Č" (U+010C) folds to U+010D, after the ASCII letters.
  EXPECT_EQ(names, (std::vector<std::string>{"Deutsch", "english", "hrvatski", "Čeština"}));
  // Sorting an empty list is allowed, and with no headers FirstBuiltIn answers -1.
  TXLgHeaderList empty;
  empty.SortByName();
  EXPECT_EQ(empty.FirstBuiltIn(), -1);
}

// Opens a built pack as a raw container and checks its layout: one "Language" group holding a main
// header for the words followed by one header per item.
TEST(LgFilerTest, PackLayoutWithBinaryItems) {
  PackRecipe recipe;
  recipe.Words = {{0x81004792, "OK"}};
  recipe.Items = {{"logo", ".png", std::string(100, 'p')}, {"sound", ".wav", "RIFF"}};
  std::vector<std::uint8_t> bytes = BuildPack(recipe);
  XMemoryStream stream(bytes);

  XOwned<TXQStream> container(XCreate<TXQStream>());
  ASSERT_TRUE(container->Open(ofReadable, &stream));
  const TXRFileRec& info = container->FileInfo();
  // Kind, AppID and AppVer come from the pack's identity record, and 111/510 match the application
  // values the loaders below set.
  EXPECT_EQ(info.Kind, 100u);
  EXPECT_EQ(info.AppID, 111u);
  EXPECT_EQ(info.AppVer, 510u);
  EXPECT_EQ(info.Value4, 0u);
  EXPECT_EQ(info.Value5, 0u);
  EXPECT_EQ(DecodeName(info.Name), "Language");
  ASSERT_EQ(container->Groups().Count(), 1);
  const TXRGroupObject& group = *container->Groups()[0];
  EXPECT_EQ(group.Name(), "Language");
  EXPECT_EQ(group.Rec.Id, 1u);
  EXPECT_EQ(group.Rec.StoredSize, 0);
  // One header for the words plus one per item: 1 + 2 = 3.
  ASSERT_EQ(group.Headers.Count(), 3);
  const TXRHeaderObject& main = *group.Headers[0];
  EXPECT_EQ(main.Rec.Kind, 3u);
  ASSERT_EQ(main.Entries.size(), 3u);
  // The main header keeps this entry order, and each item header puts -1 and -4 ahead of the same
  // -6 and -2.
  EXPECT_EQ(main.Entries[0].Id, -3);
  EXPECT_EQ(main.Entries[1].Id, -6);
  EXPECT_EQ(main.Entries[2].Id, -2);
  std::string index;
  // Item 1 of header 0 is an index document naming the "Words" entry at Idx 2, and item 2 is the
  // word table itself.
  ASSERT_TRUE(container->ReadItemText("Language", 0, index, 1));
  EXPECT_NE(index.find("<p name=\"Name\">Words</p><p name=\"Idx\">2</p>"), std::string::npos) << index;
  std::string words;
  ASSERT_TRUE(container->ReadItemText("Language", 0, words, 2));
  // The recipe adds keys 1 and 2 ahead of the given word, and "9" on key 1 encodes as "1L". Lines
  // are ordered by key and end in CR LF.
  EXPECT_EQ(words, "00000001=1L\r\n00000002=3C3C\r\n81004792=2723\r\n");
  for (int h = 1; h <= 2; ++h) {
    SCOPED_TRACE(h);
    const TXRHeaderObject& item = *group.Headers[h];
    EXPECT_EQ(item.Rec.Kind, 4u);
    ASSERT_EQ(item.Entries.size(), 4u);
    EXPECT_EQ(item.Entries[0].Id, -1);
    EXPECT_EQ(item.Entries[1].Id, -4);
    EXPECT_EQ(item.Entries[2].Id, -6);
    EXPECT_EQ(item.Entries[3].Id, -2);
    std::string item_index;
    ASSERT_TRUE(container->ReadItemText("Language", h, item_index, 2));
    // Item headers index their data at Idx 3, which is why the raw "RIFF" bytes are read from item
    // 3 of header 2 below.
    EXPECT_NE(item_index.find("<p name=\"Name\">Data</p><p name=\"Idx\">3</p>"), std::string::npos) << item_index;
  }
  std::string sound;
  ASSERT_TRUE(container->ReadItemText("Language", 2, sound, 3));
  EXPECT_EQ(sound, "RIFF");
  container->Close();

  // The whole project loads back: header, words and items.
  XOwned<TXLgProject> project(XCreate<TXLgProject>());
  // The application id and version must equal the pack's, or the load is refused, as the version
  // test further down shows.
  project->SetAppID(111);
  project->SetAppVer(510);
  ASSERT_TRUE(LoadLanguagePack(*project, stream));
  EXPECT_EQ(project->Name(), "English");
  EXPECT_EQ(project->LgID(), 9u);
  // The loaded Words hold the table text exactly as stored, still digit-pair encoded.
  EXPECT_EQ(std::string(project->Words().Bytes().begin(), project->Words().Bytes().end()), words);
  ASSERT_EQ(project->Items().Count(), 2);
  EXPECT_EQ(project->Items()[0]->Name(), "logo");
  EXPECT_EQ(project->Items()[0]->Data()->DataClass(), ".png");
  EXPECT_EQ(project->Items()[0]->Data()->DataStream().Bytes().size(), 100u);
  EXPECT_EQ(project->Items()[1]->Name(), "sound");
}

// Header mode prepares one group that lacks load option 2 and has no item collection, so only
// header properties are read.
TEST(LgFilerTest, HeaderModeReadsNoWords) {
  XMemoryStream stream(BuildPack(PackRecipe{}));
  XOwned<TXLgHeader> header(XCreate<TXLgHeader>());
  header->SetAppID(111);
  header->SetAppVer(510);
  XOwned<TXLgFiler> filer(XCreate<TXLgFiler>());
  filer->Prepare(header.get(), TXLgFiler::kModeHeader, {});
  ASSERT_EQ(filer->Groups().Count(), 1);
  EXPECT_FALSE(filer->Groups()[0]->LoadOptions().Has(2));
  EXPECT_EQ(filer->Groups()[0]->Items(), nullptr);
  EXPECT_EQ(filer->Identity().Kind, 100u);
  EXPECT_EQ(filer->Identity().AppVer, 510u);
  // Other combinations add no group.
  filer->Prepare(header.get(), TXLgFiler::kModeProject, {});
  EXPECT_EQ(filer->Groups().Count(), 0);
  filer->Prepare(header.get(), 7, {});
  EXPECT_EQ(filer->Groups().Count(), 0);

  // Loading into a bare header fills the name and LgID from the pack.
  ASSERT_TRUE(LoadLanguagePack(*header, stream));
  EXPECT_EQ(header->Name(), "English");
  EXPECT_EQ(header->LgID(), 9u);
}

// The version must match exactly, so 509 and 511 are both refused. A refusal is reported as
// kErrorCrcMismatch and leaves the name and words as they were.
TEST(LgFilerTest, APackForAnotherApplicationIsRefusedAndLeavesTheObjectUntouched) {
  struct Case {
    const char* name;
    std::uint32_t app_id;
    std::uint32_t app_ver;
  };
  const Case cases[] = {{"version 509", 111, 509}, {"version 511", 111, 511}, {"application 112", 112, 510}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackRecipe recipe;
    recipe.AppID = c.app_id;
    recipe.AppVer = c.app_ver;
    XMemoryStream stream(BuildPack(recipe));
    XOwned<TXLgProject> project(XCreate<TXLgProject>());
    project->SetAppID(111);
    project->SetAppVer(510);
    project->SetName("before");
    project->Words().Bytes() = {'k'};
    EXPECT_FALSE(LoadLanguagePack(*project, stream));
    EXPECT_EQ(ThreadErrorData().Code, kErrorCrcMismatch);
    EXPECT_EQ(project->Name(), "before");
    EXPECT_EQ(project->Words().Bytes(), std::vector<std::uint8_t>{'k'});
  }
}

// A container of the right kind and application is still refused when its name is not "Language".
// Garbage bytes and a missing file fail as well.
TEST(LgFilerTest, AContainerOfAnotherKindOrNameIsRefused) {
  for (const char* name : {"Languages", "Streams"}) {
    SCOPED_TRACE(name);
    XMemoryStream stream;
    XOwned<TXQStream> container(XCreate<TXQStream>());
    container->SetFileInfo(100, 111, 510, 0, 0, name);
    ASSERT_TRUE(container->Open(ofCreate | ofWritable | ofReadable, &stream));
    container->Close();
    XOwned<TXLgHeader> header(XCreate<TXLgHeader>());
    header->SetAppID(111);
    header->SetAppVer(510);
    EXPECT_FALSE(LoadLanguagePack(*header, stream));
    EXPECT_EQ(ThreadErrorData().Code, kErrorCrcMismatch);
  }
  XStringStream garbage("not a container at all");
  XOwned<TXLgHeader> header(XCreate<TXLgHeader>());
  EXPECT_FALSE(LoadLanguagePack(*header, garbage));
  EXPECT_FALSE(LoadLanguagePackFile(*header, "/nonexistent/pack.xlg"));
  // A missing file leaves a different error code than a refused container.
  EXPECT_EQ(ThreadErrorData().Code, 31);
}

}  // namespace
}  // namespace kestrom
