// Tests of the command-line parser TNxParams, the command-line join and the argument list TXVoParams.
#include "platform/params.h"

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrom {
namespace {

using Strings = std::vector<std::string>;
using Switches = std::map<std::string, std::string>;

// One command line and what TNxParams must make of it: the arguments as split and dequoted, and
// the switch map. As the cases show, every non-empty argument after the first becomes a key, even
// one without a hyphen or slash. The key loses its leading hyphens, then its leading slashes, and
// is lower-cased; the value is what follows the first colon, dequoted.
struct ParseCase {
  const char* name;
  std::string line;
  Strings arguments;
  Switches switches;
};

// Worked example: "setup /LG:9 -lg:1050" gives two switches that both normalise to "lg", so the
// map keeps the later value 1050. Switch names are read from the raw piece and not from the
// dequoted argument, which is why `"-d:a b"` yields the argument `-d:a b` but the key `"-d` and
// the value `a b"`. An unpaired quote makes the parser give up on quoting and split the rest at
// blanks.
TEST(TNxParamsTest, ParsesTheCommandLinesOfPart91) {
  const ParseCase cases[] = {
      {"restart switches: a number and a quoted path with blanks",
       R"(setup -lg:1050 -d:"/tmp/a path with blanks/setup_bkp")",
       {"setup", "-lg:1050", R"(-d:"/tmp/a path with blanks/setup_bkp")"},
       {{"lg", "1050"}, {"d", "/tmp/a path with blanks/setup_bkp"}}},
      {"slash and upper case name", "setup /LG:9", {"setup", "/LG:9"}, {{"lg", "9"}}},
      {"hyphen and lower case name", "setup -lg:9", {"setup", "-lg:9"}, {{"lg", "9"}}},
      {"a later switch of the same name wins",
       "setup /LG:9 -lg:1050",
       {"setup", "/LG:9", "-lg:1050"},
       {{"lg", "1050"}}},
      {"a switch without a colon has an empty value", "setup -demo", {"setup", "-demo"}, {{"demo", ""}}},
      {"a quoted program path with a blank stays one argument",
       R"("/opt/My App/setup" -x:1)",
       {"/opt/My App/setup", "-x:1"},
       {{"x", "1"}}},
      {"an unpaired quote leaves the rest split at blanks",
       R"(setup "a b c)",
       {"setup", R"("a)", "b", "c"},
       {{R"("a)", ""}, {"b", ""}, {"c", ""}}},
      {"a pair first, then an unpaired quote",
       R"(setup "a b" "c d)",
       {"setup", "a b", R"("c)", "d"},
       {{R"("a b")", ""}, {R"("c)", ""}, {"d", ""}}},
      {"two blanks give an empty argument, which is no switch",
       "setup a  b",
       {"setup", "a", "", "b"},
       {{"a", ""}, {"b", ""}}},
      {"the whole line is trimmed first", "  \t setup  -a \r\n", {"setup", "", "-a"}, {{"a", ""}}},
      {"tabs are blanks, inside quotes too",
       "setup\t-x:1\t\"a\tb\"",
       {"setup", "-x:1", "a b"},
       {{"x", "1"}, {R"("a b")", ""}}},
      {"doubled quotes become one",
       R"(setup "say ""hi""" -t:"a ""b""")",
       {"setup", R"(say "hi")", R"(-t:"a ""b""")"},
       {{R"("say ""hi""")", ""}, {"t", R"(a "b")"}}},
      {"leading hyphens, then leading slashes",
       "setup --/X:1 /-y:2",
       {"setup", "--/X:1", "/-y:2"},
       {{"x", "1"}, {"-y", "2"}}},
      {"the value keeps its case and its later colons",
       "setup -URL:http://Host/A",
       {"setup", "-URL:http://Host/A"},
       {{"url", "http://Host/A"}}},
      {"the first argument is never a switch", "-x:1", {"-x:1"}, {}},
      {"a quoted switch keeps its quote in the name (read from the piece)",
       R"(setup "-d:a b")",
       {"setup", "-d:a b"},
       {{R"("-d)", R"(a b")"}}},
      {"empty", "", {}, {}},
      {"blanks only", " \t ", {}, {}},
  };
  // Each case parses into a fresh object and compares both containers whole, so any extra or
  // missing entry fails the case.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TNxParams params(c.line);
    EXPECT_EQ(params.Arguments(), c.arguments);
    EXPECT_EQ(params.Switches(), c.switches);
  }
}

// Lookups normalise the asked-for name as parsing does: "--LG" and "-/lg" both reduce to "lg".
// SwitchValue returns "" both for a switch given without a colon and for an absent one, so only
// HasSwitch tells them apart.
TEST(TNxParamsTest, SwitchTestAndValueNormaliseTheName) {
  const TNxParams params(R"(setup -LG:1050 /D:"/tmp/x y" -demo)");
  for (const char* name : {"lg", "LG", "-lg", "/lg", "--LG", "-/lg"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(params.HasSwitch(name));
    EXPECT_EQ(params.SwitchValue(name), "1050");
  }
  EXPECT_EQ(params.SwitchValue("d"), "/tmp/x y");
  EXPECT_TRUE(params.HasSwitch("/DEMO"));
  EXPECT_EQ(params.SwitchValue("demo"), "");
  EXPECT_FALSE(params.HasSwitch("mode"));
  EXPECT_EQ(params.SwitchValue("mode"), "");
  EXPECT_FALSE(params.HasSwitch("/-lg")) << "slashes go before hyphens are looked at again: '/-lg' is '-lg'";
}

// After Clear the same object can Parse another line, and its containers then hold only that
// line's results.
TEST(TNxParamsTest, ClearEmptiesBothContainers) {
  TNxParams params("setup -lg:9");
  params.Clear();
  EXPECT_TRUE(params.Arguments().empty());
  EXPECT_TRUE(params.Switches().empty());
  EXPECT_FALSE(params.HasSwitch("lg"));
  params.Parse("other -mode:t");
  EXPECT_EQ(params.Arguments(), (Strings{"other", "-mode:t"}));
  EXPECT_EQ(params.SwitchValue("mode"), "t");
}

// Hyphens are stripped before slashes and neither is stripped again, so "/-LG" keeps its hyphen. A
// name made only of hyphens normalises to the empty string.
TEST(TNxParamsTest, NameNormalisation) {
  EXPECT_EQ(TNxParams::NormalizeSwitchName("--/LG"), "lg");
  EXPECT_EQ(TNxParams::NormalizeSwitchName("/-LG"), "-lg");
  EXPECT_EQ(TNxParams::NormalizeSwitchName("-ČŽ"), "čž") << "lower case is Unicode-aware";
  EXPECT_EQ(TNxParams::NormalizeSwitchName("---"), "");
}

// The cases pin the dequoting rules. A leading quote starts a quoted part in which doubled quotes
// become one, and anything after the closing quote is dropped (`"a b"c` gives `a b`). Text not
// starting with a quote is returned unchanged. An opening quote with no closing one leaves the
// text as given, except for a lone quote, which becomes empty.
TEST(TNxParamsTest, DequoteFollowsTheRuntime) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(plain)", R"(plain)"}, {R"("a b")", R"(a b)"}, {R"("a ""b""")", R"(a "b")"},
      {R"("")", R"()"},         {R"(")", R"()"},        {R"("abc)", R"("abc)"},
      {R"("a b"c)", R"(a b)"},  {R"(""x)", R"(""x)"},   {R"("abc"")", R"(abc")"},
      {R"(a"b")", R"(a"b")"},   {R"()", R"()"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(TNxParams::Dequote(input), expected);
  }
}

// Leaving parsed_arguments empty asserts an exact round trip, where parsing the joined line gives
// back the input arguments.
struct JoinCase {
  const char* name;
  Strings arguments;
  std::string line;
  Strings parsed_arguments;  // empty: the same as `arguments`
  Switches switches;
};

// JoinCommandLine quotes only where parsing needs it. An argument containing blanks or quotes, or
// an empty one, is wrapped whole with its inner quotes doubled. A switch whose name has no blank
// gets only its value quoted, so it parses back as `-d:"…"` rather than the original text. A value
// already in quoted form is left as written.
TEST(TNxParamsTest, JoinedCommandLinesParseBack) {
  const JoinCase cases[] = {
      {"nothing to quote",
       {"/usr/bin/setup", "-mode:t", "-lg:1050"},
       "/usr/bin/setup -mode:t -lg:1050",
       {},
       {{"mode", "t"}, {"lg", "1050"}}},
      {"a program path with a blank is quoted whole",
       {"/opt/My App/setup", "-x"},
       R"("/opt/My App/setup" -x)",
       {},
       {{"x", ""}}},
      {"a switch gets only its value quoted",
       {"setup", "-d:/tmp/a b/setup_bkp"},
       R"(setup -d:"/tmp/a b/setup_bkp")",
       {"setup", R"(-d:"/tmp/a b/setup_bkp")"},
       {{"d", "/tmp/a b/setup_bkp"}}},
      {"a switch value quoted as the self-update restart writes it is kept",
       {"setup", R"(-d:"/tmp/a ""q"" b")"},
       R"(setup -d:"/tmp/a ""q"" b")",
       {},
       {{"d", R"(/tmp/a "q" b)"}}},
      {"a switch value with a stray quote is quoted",
       {"setup", R"(-d:"x)", R"(-e:a"b c)"},
       R"(setup -d:"""x" -e:"a""b c")",
       {"setup", R"(-d:"""x")", R"(-e:"a""b c")"},
       {{"d", R"("x)"}, {"e", R"(a"b c)"}}},
      {"empty arguments and quotes",
       {"setup", "", R"(say "hi")", R"("abc")", "x"},
       R"(setup "" "say ""hi""" """abc""" x)",
       {},
       {{R"("")", ""}, {R"("say ""hi""")", ""}, {R"("""abc""")", ""}, {"x", ""}}},
      {"blanks at the ends of an argument",
       {"setup", " a ", "b"},
       R"(setup " a " b)",
       {},
       {{R"(" a ")", ""}, {"b", ""}}},
      {"a switch whose name has a blank is quoted whole",
       {"setup", "-a b:c d"},
       R"(setup "-a b:c d")",
       {},
       {{R"("-a b)", R"(c d")"}}},
  };
  // Each joined line is both compared to the expected text and parsed back, so the join and the
  // parser are checked against each other.
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = TNxParams::JoinCommandLine(c.arguments);
    EXPECT_EQ(line, c.line);
    const TNxParams params(line);
    EXPECT_EQ(params.Arguments(), c.parsed_arguments.empty() ? c.arguments : c.parsed_arguments);
    EXPECT_EQ(params.Switches(), c.switches);
  }
}

// The parser treats tabs as blanks even inside quotes, so the expected arguments after a round
// trip have their tabs replaced.
std::string TabsToBlanks(std::string text) {
  for (char& c : text) {
    if (c == '\t') c = ' ';
  }
  return text;
}

// Random arguments over the characters that matter to the parser: every vector joins into a line that parses
// back into the same arguments (tabs read back as blanks), and every switch value comes back whole.
TEST(TNxParamsTest, RandomArgumentsSurviveJoinAndParse) {
  // A fixed seed makes all 3000 rounds the same on every run, so a failure reproduces. The
  // alphabet holds the characters the parser treats specially (blank, tab, quote, newline, colon,
  // hyphen, slash) plus two plain letters.
  std::mt19937 random(20240315);
  const std::string alphabet = "ab \t\"\n:-/";
  // A length drawn from 0 to max_length inclusive, so empty strings are tested too.
  auto random_text = [&](std::size_t max_length) {
    std::string text(random() % (max_length + 1), ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    Strings arguments;
    // Between one and five arguments per round; the first may start with "-" or "/" because it is
    // never read as a switch.
    const std::size_t count = 1 + random() % 5;
    for (std::size_t i = 0; i < count; ++i) {
      std::string argument = random_text(8);
      // After the first, an argument beginning with "-" or "/" may be read as a switch: keep those for the
      // switch check below.
      if (i > 0 && !argument.empty() && (argument[0] == '-' || argument[0] == '/')) argument[0] = 'a';
      arguments.push_back(argument);
    }
    const std::string line = TNxParams::JoinCommandLine(arguments);
    SCOPED_TRACE(line);
    Strings expected;
    for (const std::string& argument : arguments) expected.push_back(TabsToBlanks(argument));
    // This checks only the splitting; the switch map is not compared here because arbitrary later
    // arguments would add keys.
    EXPECT_EQ(TNxParams(line).Arguments(), expected);

    std::string value = random_text(10);
    if (!value.empty() && value[0] == '"') value[0] = 'b';  // a value in quoted form is taken as quoted
    // "setup" is put first so that "-key:…" is the second argument and is read as a switch. An
    // argument count of 2 shows that blanks or quotes in the value did not split it.
    const std::string switch_line = TNxParams::JoinCommandLine({"setup", "-key:" + value});
    SCOPED_TRACE(switch_line);
    const TNxParams parsed(switch_line);
    EXPECT_EQ(parsed.SwitchValue("key"), TabsToBlanks(value));
    EXPECT_EQ(parsed.Arguments().size(), 2u);
  }
}

// A default-constructed TNxParams parses the process's own command line, whose first argument
// holds this test binary's name.
TEST(TNxParamsTest, WithoutATextTheProcessCommandLineIsParsed) {
  const std::string line = TNxParams::ProcessCommandLine();
  ASSERT_FALSE(line.empty());
  const TNxParams params;
  ASSERT_FALSE(params.Arguments().empty());
  EXPECT_NE(params.Arguments()[0].find("platform_params_tests"), std::string::npos) << params.Arguments()[0];
  // The test runner's arguments contain no blanks or quotes, so the two views agree.
  XOwned<TXVoParams> runtime(XCreate<TXVoParams>());
  EXPECT_EQ(params.Arguments(), runtime->Arguments());
}

// IndexOf returns the position of the first matching argument, or -1 when none matches. Text
// ending in a colon-containing prefix is matched as a case-insensitive prefix, including non-ASCII
// letters. Other text must equal the argument whole, with only a-z compared without case. The
// empty string never matches.
TEST(TXVoParamsTest, IndexOfRules) {
  XOwned<TXVoParams> params(XCreate<TXVoParams>(Strings{"/usr/bin/Setup", "-LG:1050", "/Demo", "-Čk:x", "Ž", "-lg:9"}));
  const std::pair<const char*, std::int32_t> cases[] = {
      {"-lg:", 1},            // with ":": begins with, ignoring case; the first match
      {"-LG:10", 1},          // a longer prefix
      {"-lg:9", 5},           // prefix of the later one only
      {"-lg", -1},            // without ":": equality
      {"/demo", 2},           // equality ignoring the case of a-z
      {"demo", -1},           // not a prefix match without ":"
      {"/usr/bin/setup", 0},  // the program path takes part
      {"-čK:", 3},            // with ":" letter case is ignored beyond ASCII
      {"ž", -1},              // without ":" only a-z ignore case
      {"Ž", 4},
      {"", -1},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(params->IndexOf(text), expected);
    EXPECT_EQ(params->Has(text), expected >= 0);
  }
  EXPECT_EQ(params->Count(), 6);
}

// Only the first argc entries of argv are copied, unchanged: quotes and blanks are not
// interpreted. An argc of 0 with a null argv gives an empty list.
TEST(TXVoParamsTest, TakesArgvAsGiven) {
  const char* argv[] = {"/usr/bin/setup", "-d:a b", "\"q\"", nullptr};
  XOwned<TXVoParams> params(XCreate<TXVoParams>(3, argv));
  EXPECT_EQ(params->Arguments(), (Strings{"/usr/bin/setup", "-d:a b", "\"q\""}));
  XOwned<TXVoParams> none(XCreate<TXVoParams>(0, nullptr));
  EXPECT_EQ(none->Count(), 0);
  EXPECT_EQ(none->IndexOf("x"), -1);
}

// This needs no other TXVoParams to be alive when it starts, since the first one created becomes
// Instance. A second one does not replace it. Instance returns to null only when that first one is
// destroyed, so objects left by other tests would break the opening assertion.
TEST(TXVoParamsTest, TheFirstInstanceIsTheProcessWideOne) {
  ASSERT_EQ(TXVoParams::Instance(), nullptr);
  XOwned<TXVoParams> first(XCreate<TXVoParams>(Strings{"a"}));
  EXPECT_EQ(TXVoParams::Instance(), first.get());
  {
    XOwned<TXVoParams> second(XCreate<TXVoParams>(Strings{"b"}));
    EXPECT_EQ(TXVoParams::Instance(), first.get()) << "a second instance does not replace the first";
  }
  EXPECT_EQ(TXVoParams::Instance(), first.get());
  first.reset();
  EXPECT_EQ(TXVoParams::Instance(), nullptr);
}

}  // namespace
}  // namespace kestrom
