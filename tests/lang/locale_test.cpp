// Tests of locale texts: TXVoLocale, the locale combo box's entries, formats and selection, and locale id lists.
#include <string>

#include <gtest/gtest.h>

#include "lang/language_chooser.h"
#include "lang/locale_id_list.h"
#include "lang/vo_locale.h"
#include "support/scoped_environment.h"

namespace kestrom {
namespace {

// An unknown format falls back to the hex id, and id 0 gives zero placeholders or "Neutral". An
// unknown id such as 0x4242 has no ISO text but still has its hex. Id 9 has no country, so its
// language-country text ends in "-".
TEST(VoLocaleTest, LocaleTextsByFormat) {
  struct Case {
    std::uint32_t lg_id;
    int format;
    const char* text;
  };
  const Case cases[] = {
      {1050, lgfID, "041A"},
      {1050, lgfIso, "hr"},
      {1050, lgfIsoLgCountry, "hr-HR"},
      {1050, lgfEng, "Croatian"},
      {1050, lgfNative, "hrvatski"},
      {9, lgfNative, "English"},
      {9, lgfIsoLgCountry, "en-"},
      {7, lgfNative, "Deutsch"},
      {0, lgfID, "0000"},
      {0, lgfIso, "00"},
      {0, lgfIsoLgCountry, "00-00"},
      {0, lgfEng, "Neutral"},
      {0, lgfNative, "Neutral"},
      {0, 99, "0000"},
      {1050, 99, "041A"},
      {0x4242, lgfIso, ""},
      {0x4242, lgfID, "4242"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lg_id) + " in format " + std::to_string(c.format));
    EXPECT_EQ(TXVoLocale::LocaleText(c.lg_id, c.format), c.text);
  }
}

TEST(VoLocaleTest, TheUsersLanguage) {
  // Empties LANGUAGE, LC_ALL and LC_MESSAGES so that the user language comes from LANG alone.
  testing::ScopedEnvironment environment;
  environment.Set("LANGUAGE", "");
  environment.Set("LC_ALL", "");
  environment.Set("LC_MESSAGES", "");
  environment.Set("LANG", "hr_HR.UTF-8");
  XOwned<TXVoLocale> locale(XCreate<TXVoLocale>());
  // Creating a TXVoLocale makes it the instance, and destroying it clears the instance to null.
  EXPECT_EQ(TXVoLocale::Instance(), locale.get());
  EXPECT_EQ(locale->UserLgID(), 1050u);
  EXPECT_EQ(locale->UserPrimaryLgID(), 0x1Au);
  EXPECT_EQ(locale->UserLgIDHex(), "041a");
  EXPECT_EQ(locale->UserPrimaryLgIDHex(), "001a");
  EXPECT_EQ(locale->UserLocaleIso(), "hr-HR");
  // SplitLgID returns the low byte first: 0x041A gives (0x1A, 0x04), and 0x1A is the primary id
  // above.
  EXPECT_EQ(TXVoLocale::SplitLgID(0x041A), (std::pair<std::uint8_t, std::uint8_t>{0x1A, 0x04}));

  // LocaleItem caches one item per id: asking for 1050 again returns the same pointer, and two ids
  // give a count of 2.
  TXLocaleItem* item = locale->LocaleItem(1050);
  EXPECT_EQ(item->LgID(), 1050u);
  EXPECT_EQ(locale->LocaleItem(1050), item);
  locale->LocaleItem(9);
  EXPECT_EQ(locale->CachedItemCount(), 2);
  locale.reset();
  EXPECT_EQ(TXVoLocale::Instance(), nullptr);
}

// Counts the view notifications of the combo box.
class ObservedComboBox : public TXLocaleComboBox {
 public:
  int entries_changed = 0;
  int selection_changed = 0;

 protected:
  void EntriesChanged() override { ++entries_changed; }
  void SelectionChanged() override { ++selection_changed; }
};

// The box starts in ISO format and ignores an id it already holds. Each entry keeps its locale
// item, and LocaleIDs lists the ids as decimal text in insertion order.
TEST(LocaleComboBoxTest, EntriesFormatsAndSelection) {
  XOwned<TXVoLocale> locale(XCreate<TXVoLocale>());
  ObservedComboBox box;
  EXPECT_EQ(box.Format(), lgfIso);
  EXPECT_EQ(box.ChooserKind(), XLanguageChooserKind::kLocaleComboBox);
  box.AddLocale(1050);
  box.AddLocale(0);
  box.AddLocale(1050);  // an id already there: nothing
  ASSERT_EQ(box.EntryCount(), 2);
  EXPECT_EQ(box.Entries()[0].Text, "hr");
  EXPECT_EQ(box.Entries()[1].Text, "00");
  EXPECT_EQ(box.Entries()[0].Object, locale->LocaleItem(1050));
  EXPECT_EQ(box.LocaleIDs().Lines(), (std::vector<std::string>{"1050", "0"}));

  // Changing the format rebuilds every entry's text, while setting the same format again sends no
  // notification.
  box.SetFormat(lgfID);
  EXPECT_EQ(box.Entries()[0].Text, "041A");
  EXPECT_EQ(box.Entries()[1].Text, "0000");
  const int changes = box.entries_changed;
  box.SetFormat(lgfID);  // the same format: nothing
  EXPECT_EQ(box.entries_changed, changes);

  // With no selection the selected id is 0. Selecting an absent id or an out-of-range index leaves
  // the index at -1.
  EXPECT_EQ(box.SelectedLgID(), 0u);
  box.SelectLgID(1050);
  EXPECT_EQ(box.SelectedIndex(), 0);
  EXPECT_EQ(box.SelectedLgID(), 1050u);
  box.SelectLgID(7);  // none has it: no selection
  EXPECT_EQ(box.SelectedIndex(), -1);
  box.SetSelectedIndex(5);
  EXPECT_EQ(box.SelectedIndex(), -1);
  EXPECT_GT(box.selection_changed, 0);

  int picked = -2;
  box.SetPickHandler([&picked](XLanguageChooser&, std::int32_t index) { picked = index; });
  // UserPicked passes the chosen index straight to the pick handler.
  box.UserPicked(1);
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(box.SelectedLgID(), 0u);
  box.Clear();
  EXPECT_EQ(box.EntryCount(), 0);
  EXPECT_EQ(box.SelectedIndex(), -1);
}

// LocaleID parses its line as a decimal 32-bit id, and any other text, including 4294967296, gives
// the default of 9. An index past the end throws.
TEST(LocaleIDStringListTest, IdsDefaultsAndChanges) {
  TXLocaleIDStringList list;
  int changes = 0;
  list.OnChange = [&changes] { ++changes; };
  EXPECT_EQ(list.DefaultLgID(), 9u);
  list.Add("1050");
  list.Add("hr");
  list.Add("");
  list.Add("4294967296");
  EXPECT_EQ(list.LocaleID(0), 1050u);
  EXPECT_EQ(list.LocaleID(1), 9u);
  EXPECT_EQ(list.LocaleID(2), 9u);
  EXPECT_EQ(list.LocaleID(3), 9u);
  EXPECT_THROW(list.LocaleID(4), EArgumentOutOfRangeException);
  list.SetDefaultLgID(1050);
  // Four Adds plus SetDefaultLgID each fire OnChange: 4 + 1 = 5.
  EXPECT_EQ(changes, 5);
  TXLocaleIDStringList copy;
  // Copy assignment copies the lines and the default but not the OnChange handler.
  copy = list;
  EXPECT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy.DefaultLgID(), 1050u);
  EXPECT_FALSE(static_cast<bool>(copy.OnChange));
}

}  // namespace
}  // namespace kestrom
