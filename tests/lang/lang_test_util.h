// Helpers of the language tests: packs built in memory, and a clean global language state per test.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lang/language_handlers.h"
#include "lang/lg.h"
#include "lang/lg_pack.h"

namespace kestrom::testing {

// What a test pack holds.
struct PackRecipe {
  std::string Name = "English";
  std::uint32_t LgID = 9;
  std::uint32_t AppID = 111;
  std::uint32_t AppVer = 510;
  // Decoded texts; keys 1 (LgID) and 2 are added first.
  std::vector<XWordPair> Words;
  // Binary items: (name, data class, bytes).
  struct Item {
    std::string Name;
    std::string DataClass;
    std::string Bytes;
  };
  std::vector<Item> Items;
};

// The bytes of a pack saved by the language filer.
inline std::vector<std::uint8_t> BuildPack(const PackRecipe& recipe) {
  XOwned<TXLgProject> project(XCreate<TXLgProject>());
  project->SetName(recipe.Name);
  project->SetLgID(recipe.LgID);
  project->SetAppID(recipe.AppID);
  project->SetAppVer(recipe.AppVer);
  std::vector<XWordPair> pairs = {{1, std::to_string(recipe.LgID)}, {2, "xx"}};
  pairs.insert(pairs.end(), recipe.Words.begin(), recipe.Words.end());
  const std::string table = WriteWordTable(pairs);
  project->Words().Bytes().assign(table.begin(), table.end());
  for (const PackRecipe::Item& item : recipe.Items) {
    XStringStream bytes(item.Bytes);
    EXPECT_NE(project->Items().Add(item.DataClass, bytes, item.Name), nullptr);
  }
  XMemoryStream stream;
  EXPECT_TRUE(SaveLanguagePack(*project, stream));
  return stream.Bytes();
}

// Empties the global TXLg and resumes language notification around each test; checks that the test left no
// language handler behind.
class LanguageStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResumeLanguageNotification(false);
    GlobalLg().Clear();
    handlers_before_ = LanguageHandlerCount();
  }
  void TearDown() override {
    ResumeLanguageNotification(false);
    GlobalLg().Clear();
    EXPECT_EQ(LanguageHandlerCount(), handlers_before_) << "a test left a language handler registered";
  }

 private:
  int handlers_before_ = 0;
};

}  // namespace kestrom::testing
