// The setup program's switches: what is accepted, what is a usage error, and the switches a new program receives.
#include "wizard/setup_switches.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/params.h"

namespace kestrom {
namespace {

// Read puts a program name in front so that the parser sees the text as the arguments after it,
// and gives "/work dir" as the base for relative paths; the space in that base shows that it is
// taken as one piece.
XSetupSwitches Read(const std::string& arguments) {
  return ReadSetupSwitches(TNxParams("kestrom " + arguments), "/work dir");
}

TEST(SetupSwitchesTest, UnattendedSwitchesAreReadAndPathsMadeAbsolute) {
  const XSetupSwitches switches =
      Read("/SILENT -folder:\"apps/Orvel Calendar\" -group:Orvel/Tools -components:5,0,17 -log:setup.log");
  EXPECT_TRUE(switches.Silent);
  EXPECT_EQ(switches.Choices.Folder, "/work dir/apps/Orvel Calendar/");
  EXPECT_EQ(switches.Choices.Group, "Orvel/Tools");
  ASSERT_TRUE(switches.Choices.Components.has_value());
  EXPECT_EQ(*switches.Choices.Components, (std::vector<std::uint8_t>{5, 0, 17}));
  EXPECT_EQ(switches.LogFile, "/work dir/setup.log");

  // -mode, -lg and -d are accepted but set no choice and no log, and Forwarded gives an empty
  // string for them.
  const XSetupSwitches none = Read("-mode:t -lg:1050 -d:\"/tmp/a b/kestrom_bkp\"");
  EXPECT_FALSE(none.Silent);
  EXPECT_FALSE(none.Choices.Any());
  EXPECT_FALSE(none.LogFile.has_value());
  EXPECT_EQ(none.Forwarded(), "");

  EXPECT_TRUE(Read("--help").Help);
  EXPECT_TRUE(Read("/?").Help);

  // A colon with nothing after it gives a list that is present but empty, whereas -components with
  // no colon is a usage error in the cases below.
  const XSetupSwitches empty_list = Read("-components:");
  ASSERT_TRUE(empty_list.Choices.Components.has_value());
  EXPECT_TRUE(empty_list.Choices.Components->empty());
}

// Each line must throw ESetupUsage with a message that contains the expected fragment; if Read
// returns, the line was accepted and the case fails.
TEST(SetupSwitchesTest, BadCommandLinesNameTheArgument) {
  struct Case {
    const char* arguments;
    const char* names;
  };
  // Component numbers must parse and fit 0..255, so "x", an empty item between commas and 256 are
  // all refused, and a group that starts with "/" or climbs with ".." is refused too.
  const Case cases[] = {
      {"-bogus", "unknown switch \"-bogus\""},
      {"install", "\"install\" is not a switch"},
      {"-components:x", "\"x\" is not a component number"},
      {"-components:1,,2", "\"\" is not a component number"},
      {"-components:256", "\"256\" is not a component number"},
      {"-components", "-components needs a list"},
      {"-folder", "-folder needs a value"},
      {"-log:", "-log needs a value"},
      {"-silent:yes", "-silent takes no value"},
      {"-group:../../etc", "must stay inside the menu"},
      {"-group:/etc", "must stay inside the menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    try {
      Read(c.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const ESetupUsage& error) {
      EXPECT_NE(std::string(error.what()).find(c.names), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace kestrom
