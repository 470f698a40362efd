// Tests of the request parameter writers and the parameter service: query and form writers, the standard
// parameter groups and their values, reference counting, and the service's registration.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/published.h"
#include "core/service_manager.h"
#include "lang/lg.h"
#include "lang/packs/builtin_packs.h"
#include "net/params_service.h"
#include "net/params_writer.h"
#include "platform/display.h"
#include "support/scoped_environment.h"

namespace kestrom {
namespace {

// The names of "name=value" lines, in order.
std::vector<std::string> NamesOf(const std::vector<std::string>& lines) {
  // A line without '=' yields the whole line, because find gives npos and substr(0, npos) keeps
  // everything.
  std::vector<std::string> names;
  names.reserve(lines.size());
  for (const std::string& line : lines) names.push_back(line.substr(0, line.find('=')));
  return names;
}

// A query writer that counts its destructions.
class TrackedGetWriter : public TXGetParamsWriter {
 public:
  // Keeps a reference to the caller's counter, so the counter must outlive the writer.
  explicit TrackedGetWriter(int& destroyed) : destroyed_(destroyed) {}
  ~TrackedGetWriter() override { ++destroyed_; }

 private:
  int& destroyed_;
};

// Every test starts with no language active and no display size known, and leaves them so.
class ParamsWriterTest : public ::testing::Test {
 protected:
  // Both the language and the display size are process-wide, so they are reset on both sides of
  // every test to keep cases from seeing each other's settings.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    GlobalLg().Clear();
    SetPrimaryDisplaySize({0, 0});
  }

  // Every writer from this service adds "version=5.1" through AddVersion.
  XRef<IXHTTPParamsService> service_{XCreate<TXHTTPParamsService>("5.1")};
};

// Pairs are joined with '&' and values are written verbatim, so "x y" keeps its blank. A query
// string passed to NewGetWriter is kept exactly as given, including its "%20", and the new pairs
// follow it.
TEST_F(ParamsWriterTest, GetWriterJoinsPairsWithAmpersandsAndEncodesNothing) {
  XRef<IXHTTPParamsWriter> writer = service_->NewGetWriter();
  writer->Add("a", "1")->Add("b", "x y");
  EXPECT_EQ(writer->GetParams(), "a=1&b=x y");

  XRef<IXHTTPParamsWriter> continued = service_->NewGetWriter("q=%20");
  continued->Add("a", "1");
  EXPECT_EQ(continued->GetParams(), "q=%20&a=1");
}

// Both writers write straight into the caller's vector. AttachPostWriter keeps its existing lines
// and NewPostWriter clears them first. GetParams joins the lines with '\n'.
TEST_F(ParamsWriterTest, PostWritersOverACallersListClearOrKeepIt) {
  std::vector<std::string> lines = {"old=1"};
  {
    XRef<IXHTTPParamsWriter> attached = service_->AttachPostWriter(lines);
    attached->Add("b", "x y");
    EXPECT_EQ(lines, (std::vector<std::string>{"old=1", "b=x y"}));
    EXPECT_EQ(attached->GetParams(), "old=1\nb=x y");
  }
  {
    XRef<IXHTTPParamsWriter> fresh = service_->NewPostWriter(lines);
    EXPECT_TRUE(lines.empty()) << "NewPostWriter empties the list";
    fresh->Add("app", "7")->Add("ver", "5.1");
  }
  // The writers are gone; the list is the caller's and still holds what was written.
  EXPECT_EQ(lines, (std::vector<std::string>{"app=7", "ver=5.1"}));
}

// Without a caller's vector the writer owns its lines. A string passed at creation becomes its
// first line as given, with no '='.
TEST_F(ParamsWriterTest, PostWritersWithTheirOwnList) {
  XRef<IXHTTPParamsWriter> empty = service_->NewPostWriter();
  EXPECT_EQ(empty->GetParams(), "");
  empty->Add("a", "1");
  EXPECT_EQ(empty->GetParams(), "a=1");

  XRef<IXHTTPParamsWriter> started = service_->NewPostWriter(std::string("first line"));
  started->Add("a", "1")->Add("b", "2");
  EXPECT_EQ(started->GetParams(), "first line\na=1\nb=2");
  // Lines() is reachable only through the concrete class, so the test casts away from the
  // interface.
  auto* own = dynamic_cast<TXPostParamsWriter*>(started.Get());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Lines(), (std::vector<std::string>{"first line", "a=1", "b=2"}));
}

// lg is the active language's id in four hex digits (9 gives 0009, 1050 gives 041a). loc is the
// user locale's id and locp is its low byte: 0x041a and 0x241a both give 001a. The first entry of
// LANGUAGE ("en_US" in "en_US:hr") is taken before LANG.
TEST_F(ParamsWriterTest, LocaleNamesTheActiveLanguageAndTheUsersLocale) {
  struct Case {
    const char* name;
    std::uint32_t active_lg_id;
    std::optional<std::string> language;  // LANGUAGE
    std::string lang;                     // LANG
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"English active, Croatian user",
       9,
       std::nullopt,
       "hr_HR.UTF-8",
       {"lg=0009", "lgiso=en", "loc=041a", "locp=001a", "lociso=hr-HR"}},
      {"Croatian active, LANGUAGE wins over LANG",
       1050,
       "en_US:hr",
       "hr_HR.UTF-8",
       {"lg=041a", "lgiso=hr", "loc=0409", "locp=0009", "lociso=en-US"}},
      {"Serbian Latin user: the primary language is the low byte",
       9,
       std::nullopt,
       "sr_RS.UTF-8@latin",
       {"lg=0009", "lgiso=en", "loc=241a", "locp=001a", "lociso=sr-RS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LC_ALL and LC_MESSAGES are unset so that only LANGUAGE and LANG decide the user's locale;
    // the scoped environment restores all four afterwards.
    testing::ScopedEnvironment environment;
    environment.Set("LANGUAGE", c.language);
    environment.Set("LC_ALL", std::nullopt);
    environment.Set("LC_MESSAGES", std::nullopt);
    environment.Set("LANG", c.lang);
    ASSERT_TRUE(UseBuiltInLanguage(c.active_lg_id));

    std::vector<std::string> lines;
    // The writer is a temporary and is gone after this line, yet its lines stay in the vector.
    service_->NewPostWriter(lines)->AddLocale();
    EXPECT_EQ(lines, c.expected);
  }
}

// scrr is the first decimal of width divided by height, truncated. 1920/1080 = 1.77… gives 7,
// 1024/768 = 1.33… gives 3, 1080/1920 = 0.5625 gives 5, and 800/800 gives 0. A width or height of
// zero or less writes neither line.
TEST_F(ParamsWriterTest, ScreenSizeAndTheFirstDecimalOfItsAspectRatio) {
  struct Case {
    XDisplaySize size;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{0, 0}, {}},  // not reported yet: nothing at all
      {{1920, 0}, {}},
      {{0, 1080}, {}},
      {{-1920, 1080}, {}},  // a size that could not be determined counts as unknown
      {{1920, 1080}, {"scr=1920x1080", "scrr=7"}},
      {{1024, 768}, {"scr=1024x768", "scrr=3"}},
      {{1280, 1024}, {"scr=1280x1024", "scrr=2"}},
      {{1080, 1920}, {"scr=1080x1920", "scrr=5"}},
      {{1700, 1000}, {"scr=1700x1000", "scrr=7"}},  // exactly 1.7: no rounding down to 6
      {{800, 800}, {"scr=800x800", "scrr=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.Width) + "x" + std::to_string(c.size.Height));
    SetPrimaryDisplaySize(c.size);
    XRef<IXHTTPParamsWriter> writer = service_->NewPostWriter();
    writer->AddScreen();
    EXPECT_EQ(dynamic_cast<TXPostParamsWriter&>(*writer).Lines(), c.expected);
  }
}

// AddApplication writes app, release and cgi followed by the whole locale group, and AddVersion
// writes version last.
TEST_F(ParamsWriterTest, GroupsWriteTheirParametersInOrder) {
  ASSERT_TRUE(UseBuiltInLanguage(9));
  SetPrimaryDisplaySize({1920, 1080});
  const std::vector<std::string> locale = {"lg", "lgiso", "loc", "locp", "lociso"};

  std::vector<std::string> lines;
  service_->NewPostWriter(lines)->AddApplication("111", "2", "setup")->AddVersion();
  std::vector<std::string> expected_names = {"app", "release", "cgi"};
  expected_names.insert(expected_names.end(), locale.begin(), locale.end());
  expected_names.emplace_back("version");
  EXPECT_EQ(NamesOf(lines), expected_names);
  EXPECT_EQ(lines[0], "app=111");
  EXPECT_EQ(lines[1], "release=2");
  EXPECT_EQ(lines[2], "cgi=setup");
  EXPECT_EQ(lines.back(), "version=5.1") << "the service's writers carry the application's version";

  // NewPostWriter clears the vector, so only the second group's names remain: the locale group,
  // then scr and scrr.
  service_->NewPostWriter(lines)->AddLocaleAndScreen();
  expected_names = locale;
  expected_names.emplace_back("scr");
  expected_names.emplace_back("scrr");
  EXPECT_EQ(NamesOf(lines), expected_names);
}

// Each adding call answers the same writer, so the two references share one object. It is
// destroyed only when the second reference is reset.
TEST_F(ParamsWriterTest, WritersDieWithTheirLastReference) {
  ASSERT_TRUE(UseBuiltInLanguage(9));
  int destroyed = 0;
  XRef<IXHTTPParamsWriter> writer(XCreate<TrackedGetWriter>(destroyed));
  XRef<IXHTTPParamsWriter> chained = writer->AddApplication("1", "2", "3")->AddLocaleAndScreen()->Add("a", "1");
  EXPECT_EQ(chained.Get(), writer.Get()) << "adding operations answer the writer itself";
  EXPECT_EQ(dynamic_cast<TrackedGetWriter&>(*writer).RefCount(), 2) << "the groups keep no reference";

  writer.Reset();
  EXPECT_EQ(destroyed, 0);
  chained.Reset();
  EXPECT_EQ(destroyed, 1);
}

// Registration makes the service findable both by its identity and by its interface type. It also
// adds a server list holding the default domains, whose Domain is a published string property.
TEST(ParamsServiceTest, RegisteredByIdentityWithTheServerList) {
  XOwned<TXServiceManager> manager(XCreate<TXServiceManager>());
  RegisterHTTPParamsService(*manager, "5.1");

  IXUnknown* by_identity = manager->FindService(XGuid::Parse("{541D22B2-C37E-4976-BCC4-70764FDB1801}"));
  auto* service = dynamic_cast<IXHTTPParamsService*>(by_identity);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(manager->FindServiceAs<IXHTTPParamsService>(), service);
  EXPECT_EQ(service->NewGetWriter()->AddVersion()->GetParams(), "version=5.1");

  auto* servers = manager->FindObjectAs<TXServers>();
  ASSERT_NE(servers, nullptr);
  ASSERT_EQ(servers->Count(), 5);
  // Count is a signed 32-bit value, so the index is cast before it is used on the default domain
  // list.
  for (std::int32_t i = 0; i < servers->Count(); ++i) {
    EXPECT_EQ((*servers)[i]->Domain(), DefaultServerDomains()[static_cast<std::size_t>(i)]);
  }
  const XPropertyInfo* domain = XPublishedProperties<TXServerItem>().Find("Domain");
  ASSERT_NE(domain, nullptr);
  EXPECT_EQ(domain->Kind, XPropertyKind::kString);
  EXPECT_EQ(domain->GetString(*(*servers)[0]), "setup.kestrom.example");

  // Registering again (a restarted start-up) replaces both; the earlier ones are freed with no leak.
  RegisterHTTPParamsService(*manager, "5.2");
  // Writers now carry the version given to the latest registration.
  EXPECT_EQ(manager->FindServiceAs<IXHTTPParamsService>()->NewGetWriter()->AddVersion()->GetParams(), "version=5.2");
  // Still five servers, so the second registration replaced the list instead of appending to it.
  EXPECT_EQ(manager->FindObjectAs<TXServers>()->Count(), 5);
}

}  // namespace
}  // namespace kestrom
