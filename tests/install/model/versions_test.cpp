// Tests of version texts and order: parsing, CompareVersions with the build number first, the range test.
#include "install/model/versions.h"

#include <string>

#include <gtest/gtest.h>

namespace kestrom {
namespace {

TEST(VersionsTest, ParsingIsForgivingPartByPart) {
  struct Case {
    const char* text;
    TNxVersion expected;
  };
  const Case cases[] = {
      {"5.1.0.212", {5, 1, 0, 212}},
      {"", {0, 0, 0, 0}},
      {"1.2", {1, 2, 0, 0}},
      {"1.x.3.4", {1, 0, 3, 4}},
      {"1..3", {1, 0, 3, 0}},
      {"1.2.3.4.5", {1, 2, 3, 4}},
      {"-1.+2.3.4", {-1, 2, 3, 4}},
      {" 7.1", {7, 1, 0, 0}},
      {"7 .1", {0, 1, 0, 0}},
      {"12abc.4", {0, 4, 0, 0}},
      {"2147483647.-2147483648", {2147483647, -2147483648, 0, 0}},
      {"2147483648.99999999999", {0, 0, 0, 0}},
      {"-.-", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseVersion(c.text), c.expected);
  }
  EXPECT_EQ(ParseVersion("5.1.0.212").ToString(), "5.1.0.212");
  EXPECT_TRUE(IsEmptyVersion(ParseVersion("garbage")));
  EXPECT_FALSE(IsEmptyVersion(ParseVersion("0.0.0.1")));
}

TEST(VersionsTest, CompareVersionsRanksTheBuildFirst) {
  struct Case {
    const char* a;
    const char* b;
    int expected_sign;
  };
  const Case cases[] = {
      {"1.0.0.20", "2.0.0.10", 1},  // the build decides before the major number
      {"2.0.0.10", "1.0.0.20", -1}, {"1.2.3.4", "1.2.3.4", 0},
      {"2.0.0.1", "1.9.9.1", 1},  // equal builds: major, then minor, then release
      {"1.3.0.1", "1.2.9.1", 1},    {"1.2.3.1", "1.2.4.1", -1},
      {"-1.0.0.0", "0.0.0.0", -1},  // signed numbers
      {"0.0.0.-1", "9.9.9.0", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int order = CompareVersions(ParseVersion(c.a), ParseVersion(c.b));
    EXPECT_EQ((order > 0) - (order < 0), c.expected_sign);
  }
}

TEST(VersionsTest, RangeTestUsesTheSameOrder) {
  struct Case {
    const char* version;
    const char* from;
    const char* to;
    bool in_range;
  };
  const Case cases[] = {
      {"1.5.0.0", "1.0.0.0", "2.0.0.0", true},
      {"1.0.0.0", "1.0.0.0", "2.0.0.0", true},  // both ends belong to the range
      {"2.0.0.0", "1.0.0.0", "2.0.0.0", true},
      {"2.0.0.1", "1.0.0.0", "2.0.0.0", false},
      {"1.0.0.5", "1.0.0.0", "2.0.0.0", false},    // a higher build lies above 2.0.0.0
      {"9.0.0.15", "1.0.0.10", "3.0.0.20", true},  // a lower build lies below 3.0.0.20 whatever the major
      {"0.0.0.0", "", "", true},                   // empty texts make the range 0.0.0.0 .. 0.0.0.0
      {"0.0.0.1", "", "", false},
  };
  for (const Case& c : cases) {
    for (TXUISearchCheckOptions options : {optcVersion, optcBuild}) {
      SCOPED_TRACE(std::string(c.version) + " in [" + c.from + ", " + c.to + "] option " +
                   std::to_string(static_cast<int>(options)));
      EXPECT_EQ(VersionInRange(ParseVersion(c.version), ParseVersion(c.from), ParseVersion(c.to), options), c.in_range);
    }
  }
}

}  // namespace
}  // namespace kestrom
