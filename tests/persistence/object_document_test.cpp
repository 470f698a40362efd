// Tests of object documents: exact texts, every property kind, binary properties, the forgiving reader, the
// object component and whole-file saving.
#include "persistence/object_document.h"

#include <filesystem>
#include <fstream>
#include <locale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers.h"
#include "core/date_time.h"
#include "core/error.h"
#include "persistence/error_codes.h"
#include "persistence/stream_object.h"

namespace kestrom {
namespace {

// A language-pack-like header object.
class TestProject : public TXNamedPersistent {
 public:
  KX_CLASS(TestProject, TXNamedPersistent)
  std::uint32_t LgID = 0;
  std::uint32_t AppID = 0;
  std::uint32_t AppVer = 0;
  std::string Author;
  // The exact-text test expects the properties in this order, after the inherited Name: LgID,
  // AppID, AppVer, Author.
  static void DescribeProperties(XPropertyBuilder<TestProject>& p) {
    p.Integer("LgID", &TestProject::LgID);
    p.Integer("AppID", &TestProject::AppID);
    p.Integer("AppVer", &TestProject::AppVer);
    p.String("Author", &TestProject::Author);
  }
};

// Built once on first call. Colour 2 is written as clBlue, and the Colours set 0b101 is written as
// [clRed,clBlue], as the round-trip test checks.
const XEnumType& ColourType() {
  static const XEnumType type{"TColour", {"clRed", "clGreen", "clBlue"}};
  return type;
}

class Part : public TXPersistent {
 public:
  KX_CLASS(Part, TXPersistent)
  std::int32_t Count = 0;
  static void DescribeProperties(XPropertyBuilder<Part>& p) { p.Integer("Count", &Part::Count).WithDefault(0); }
};

// A collection item is constructed with the collection that holds it.
class Row : public TXCollectionItem {
 public:
  KX_CLASS(Row, TXCollectionItem)
  explicit Row(Collection* collection) : TXCollectionItem(collection) {}
  std::string Text;
  static void DescribeProperties(XPropertyBuilder<Row>& p) { p.String("Text", &Row::Text); }
};

// As an object-list element, it is written as an item tagged with its class, <i type="Element">.
class Element : public TXPersistent {
 public:
  KX_CLASS(Element, TXPersistent)
  std::string Label;
  static void DescribeProperties(XPropertyBuilder<Element>& p) { p.String("Label", &Element::Label); }
};

// One property of every kind.
class Everything : public TXNamedPersistent {
 public:
  KX_CLASS(Everything, TXNamedPersistent)
  std::int32_t Number = 0;
  std::int64_t Big = 0;
  bool Flag = false;
  std::int32_t Colour = 0;
  std::int64_t Colours = 0;
  double Ratio = 0;
  TDateTime Stamp = 0;
  std::string Text;
  std::vector<std::string> Lines;
  // Sub and Blob are created together with the object, so the reader fills objects that already
  // exist instead of creating them.
  XOwned<Part> Sub{XCreate<Part>()};
  TXCollection<Row> Rows;
  TXObjectList<Element> Elements{true};
  XOwned<TXStreamObject> Blob{XCreate<TXStreamObject>()};

  // Rows is a member held by value, so it is passed through a lambda. Blob's bytes appear inside
  // its own object as a "Data" or "CData" property.
  static void DescribeProperties(XPropertyBuilder<Everything>& p) {
    p.Integer("Number", &Everything::Number).WithDefault(0);
    p.Int64("Big", &Everything::Big).WithDefault(0);
    p.Boolean("Flag", &Everything::Flag).WithDefault(0);
    p.Enum("Colour", ColourType(), &Everything::Colour).WithDefault(0);
    p.EnumSet("Colours", ColourType(), &Everything::Colours).WithDefault(0);
    p.Float("Ratio", &Everything::Ratio);
    p.Float("Stamp", &Everything::Stamp);
    p.String("Text", &Everything::Text);
    p.Strings("Lines", &Everything::Lines);
    p.Object("Sub", &Everything::Sub);
    p.Object("Rows", [](Everything& self) { return &self.Rows; });
    p.ObjectList<Element>("Elements", &Everything::Elements);
    p.Object("Blob", &Everything::Blob);
  }
};

class DocumentTest : public ::testing::Test {
 protected:
  // Registration runs before every test so that CreateFromDocument can find classes such as
  // Everything by their name.
  void SetUp() override {
    RegisterPersistenceClasses();
    XRegisterClass<TestProject>();
    XRegisterClass<Part>();
    XRegisterClass<Element>();
    XRegisterClass<Everything>();
    XRegisterClass<Row>();
  }
};

// Wraps the object as an object-component document, an outer object holding ObjClassName and an
// "Obj" object. The text is returned even when saving failed; EXPECT_TRUE only records that
// failure.
std::string SaveWrapped(RootObject& object) {
  XStringStream stream;
  EXPECT_TRUE(TXObjectComponent::SaveObjectDocument(object, stream));
  return stream.DataString();
}

// The expected text pins CR LF after the declaration and after the root, the empty name of the
// outer object, and the escaping of &, < and >.
TEST_F(DocumentTest, WrappedObjectDocumentIsExact) {
  XOwned<TestProject> project(XCreate<TestProject>());
  project->SetName("English");
  project->LgID = 9;
  project->AppID = 111;
  project->AppVer = 510;
  project->Author = "Kestrom & Co <dev>";
  EXPECT_EQ(SaveWrapped(*project),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<objects><o name=\"\"><p name=\"ObjClassName\">TestProject</p><o name=\"Obj\">"
            "<p name=\"Name\">English</p><p name=\"LgID\">9</p><p name=\"AppID\">111</p><p name=\"AppVer\">510</p>"
            "<p name=\"Author\">Kestrom &amp; Co &lt;dev&gt;</p></o></o></objects>\r\n");
}

// WriteDocumentText writes the object alone, without the ObjClassName wrapper.
TEST_F(DocumentTest, DefaultsAreLeftOutAndBooleansWrittenByName) {
  XOwned<Everything> object(XCreate<Everything>());
  std::string text = WriteDocumentText(*object);
  EXPECT_EQ(text.find("name=\"Flag\""), std::string::npos) << "a Boolean at its default is not written";
  EXPECT_EQ(text.find("name=\"Number\""), std::string::npos);
  EXPECT_EQ(text.find("<i "), std::string::npos) << "an empty collection writes no items";
  object->Flag = true;
  text = WriteDocumentText(*object);
  EXPECT_NE(text.find("<p name=\"Flag\">True</p>"), std::string::npos);
}

// A numeric punctuation with a decimal comma, as many users' locales have.
struct CommaPunctuation : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(DocumentTest, EveryKindRoundTripsAndFloatsIgnoreTheLocale) {
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
  XOwned<Everything> object(XCreate<Everything>());
  object->SetName("Ča & <ša>");
  object->Number = -42;
  object->Big = 1234567890123LL;
  object->Flag = true;
  object->Colour = 2;
  object->Colours = 0b101;
  object->Ratio = 0.1;
  // Noon adds the fraction .5 to the day count, which is why the expected Stamp text ends in ".5".
  object->Stamp = EncodeDate(2026, 12, 12) + EncodeTime(12, 0, 0, 0);
  object->Text = "a & b < c > d \"q\" ü€";
  object->Lines = {"first", "", "third & last"};
  object->Sub->Count = 7;
  object->Rows.Add()->Text = "row one";
  object->Rows.Add()->Text = "row two";
  // With a display name set, the item is written as <i name="R1">.
  object->Rows[0]->SetDisplayName("R1");
  auto* element = XCreate<Element>();
  element->Label = "element";
  object->Elements.Add(element);
  // These four bytes are expected as the hex text 010203FE.
  const std::vector<std::uint8_t> blob = {1, 2, 3, 0xFE};
  object->Blob->DataStream().WriteBuffer(blob.data(), 4);

  const std::string text = SaveWrapped(*object);
  std::locale::global(previous);
  EXPECT_NE(text.find("<p name=\"Stamp\">46368.5</p>"), std::string::npos) << text;
  EXPECT_NE(text.find("<p name=\"Ratio\">0.1</p>"), std::string::npos);
  EXPECT_NE(text.find("<p name=\"Colours\">[clRed,clBlue]</p>"), std::string::npos);
  EXPECT_NE(text.find("<p name=\"Colour\">clBlue</p>"), std::string::npos);
  // String lists are joined with CR LF, so the empty middle line produces two CR LF pairs in a
  // row.
  EXPECT_NE(text.find("<p name=\"Lines\">first\r\n\r\nthird &amp; last</p>"), std::string::npos);
  EXPECT_NE(text.find("<i name=\"R1\">"), std::string::npos);
  EXPECT_NE(text.find("<i type=\"Element\">"), std::string::npos);
  EXPECT_NE(text.find("<p name=\"Data\">010203FE</p>"), std::string::npos);

  XStringStream source(text);
  // The caller owns the created object, which is handed to XOwned at once. dynamic_cast yields
  // null if the class read back is a different one.
  RootObject* created = TXObjectComponent::CreateFromDocument(source);
  ASSERT_NE(created, nullptr);
  XOwned<Everything> copy(dynamic_cast<Everything*>(created));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), object->Name());
  EXPECT_EQ(copy->Number, -42);
  EXPECT_EQ(copy->Big, 1234567890123LL);
  EXPECT_TRUE(copy->Flag);
  EXPECT_EQ(copy->Colour, 2);
  EXPECT_EQ(copy->Colours, 0b101);
  // The comparison is exact: the text "0.1" must read back to the very same double.
  EXPECT_EQ(copy->Ratio, 0.1);
  EXPECT_EQ(copy->Stamp, object->Stamp);
  EXPECT_EQ(copy->Text, object->Text);
  EXPECT_EQ(copy->Lines, object->Lines);
  EXPECT_EQ(copy->Sub->Count, 7);
  ASSERT_EQ(copy->Rows.Count(), 2);
  EXPECT_EQ(copy->Rows[1]->Text, "row two");
  EXPECT_EQ(copy->Rows[0]->GetDisplayName(), "R1");
  ASSERT_EQ(copy->Elements.Count(), 1);
  EXPECT_EQ(copy->Elements[0]->Label, "element");
  EXPECT_EQ(copy->Blob->DataStream().Bytes(), blob);
}

// 40 bytes give 80 hex digits, split into a 64-digit line (32 bytes), CR LF, and 16 digits (8
// bytes). Bytes are i*7, so the first four are 00, 07, 0E and 15.
TEST_F(DocumentTest, BinaryPropertiesAreHexLinesAndCompressedDataIsZlib) {
  XOwned<TXStreamObject> blob(XCreate<TXStreamObject>());
  std::vector<std::uint8_t> bytes(40);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  blob->DataStream().WriteBuffer(bytes.data(), 40);
  std::string text = WriteDocumentText(*blob);
  const std::size_t start = text.find("<p name=\"Data\">");
  ASSERT_NE(start, std::string::npos);
  const std::string hex = text.substr(start + 15, text.find("</p>", start) - start - 15);
  ASSERT_EQ(hex.size(), 64u + 2 + 16u);
  EXPECT_EQ(hex.substr(64, 2), "\r\n");
  EXPECT_EQ(hex.substr(0, 8), "00070E15");

  blob->SetCompressed(true);
  text = WriteDocumentText(*blob);
  // 78 9C is the zlib header for the default compression level. Once compressed, the bytes go
  // under CData and the Data property disappears.
  EXPECT_NE(text.find("<p name=\"CData\">789C"), std::string::npos);
  EXPECT_EQ(text.find("<p name=\"Data\">"), std::string::npos);
  XOwned<TXStreamObject> copy(XCreate<TXStreamObject>());
  ASSERT_TRUE(ReadDocumentText(*copy, text));
  EXPECT_EQ(copy->DataStream().Bytes(), bytes);

  // Only the bytes depend on Stored; properties such as Compressed are still written.
  blob->SetStored(false);
  text = WriteDocumentText(*blob);
  EXPECT_EQ(text.find("Data\">"), std::string::npos) << "not stored: the bytes are left out";
  EXPECT_NE(text.find("<p name=\"Compressed\">True</p>"), std::string::npos) << "the other properties stay";
}

TEST_F(DocumentTest, TheReaderIsForgiving) {
  XOwned<Everything> object(XCreate<Everything>());
  object->Number = 5;
  object->Rows.Add();
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"unknown names and elements",
       "<?xml version=\"1.0\"?><objects><o name=\"\"><p name=\"Nope\">1</p><x/><p name=\"Number\">9</p>"
       "<p name=\"Colour\">clPurple</p><o name=\"Elements\"><i type=\"NoSuchClass\"/></o></o></objects>",
       true},
      {"an unreadable number reads as 0", "<objects><o><p name=\"Number\">twelve</p></o></objects>", true},
      {"not XML", "this is not a document", false},
      {"another root", "<things><o/></things>", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // Every case starts from a fresh target whose Number is 5, so a failed read can be recognised
    // by Number still being 5.
    XOwned<Everything> target(XCreate<Everything>());
    target->Number = 5;
    EXPECT_EQ(ReadDocumentText(*target, test.text), test.ok);
    // Case-specific checks pick their case by comparing its description text.
    if (std::string(test.what) == "unknown names and elements") {
      EXPECT_EQ(target->Number, 9);
      EXPECT_EQ(target->Colour, 0) << "an unknown enumeration name changes nothing";
    }
    if (std::string(test.what) == "an unreadable number reads as 0") {
      EXPECT_EQ(target->Number, 0);
    }
    if (!test.ok) {
      EXPECT_EQ(target->Number, 5) << "a failed read changes nothing";
    }
  }
  // A stream with no bytes at all counts as a successful read.
  XStringStream empty;
  EXPECT_TRUE(ReadDocument(*object, empty));
  EXPECT_EQ(object->Number, 5) << "an empty stream leaves the object as it is";
  EXPECT_TRUE(ReadDocumentText(*object, "<objects><o><o name=\"Rows\"/></o></objects>"));
  EXPECT_EQ(object->Rows.Count(), 0) << "a document without items empties the collection";

  // Builds 20000 nested Sub objects, far deeper than any real document.
  std::string deep = "<objects><o>";
  for (int i = 0; i < 20000; ++i) deep += "<o name=\"Sub\">";
  for (int i = 0; i < 20000; ++i) deep += "</o>";
  deep += "</o></objects>";
  EXPECT_FALSE(ReadDocumentText(*object, deep)) << "nesting deeper than documents can be is refused, not walked";
}

// The unknown class yields null and leaves kErrorRead in the calling thread's error data.
TEST_F(DocumentTest, CreatingFromADocumentNeedsAKnownClass) {
  XStringStream unknown(
      "<?xml version=\"1.0\"?><objects><o name=\"\"><p name=\"ObjClassName\">TNoSuch</p></o></objects>");
  EXPECT_EQ(TXObjectComponent::CreateFromDocument(unknown), nullptr);
  EXPECT_EQ(ThreadErrorData().Code, kErrorRead);

  // The document names Everything but is loaded into a TestProject; only the shared Name property
  // can land.
  XOwned<TestProject> given(XCreate<TestProject>());
  XStringStream other(
      "<objects><o name=\"\"><p name=\"ObjClassName\">Everything</p><o name=\"Obj\">"
      "<p name=\"Name\">loaded</p></o></o></objects>");
  EXPECT_TRUE(TXObjectComponent::LoadObjectDocument(*given, other));
  EXPECT_EQ(given->Name(), "loaded") << "reading into a given object ignores the document's class";
}

// A persistable object for the whole-file helpers.
class Settings : public XStreamPersistable {
 public:
  std::string Value = "initial";
  // Value becomes the stream's text; the load test expects exactly what SaveToStream wrote.
  bool LoadFromStream(XStream& stream) override {
    XStringStream text;
    text.CopyFrom(stream, 0);
    Value = text.DataString();
    return true;
  }
  bool SaveToStream(XStream& stream) override {
    stream.WriteBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
    return true;
  }
  // The missing-file case checks that the object was reset, so Value is empty afterwards.
  void ResetObject() override { Value.clear(); }
};

TEST_F(DocumentTest, WholeFilesAreReplacedNeverHalfWritten) {
  namespace fs = std::filesystem;
  // Everything happens in a "settings" folder under TMPDIR, which is created if absent.
  const fs::path folder = fs::path(std::getenv("TMPDIR")) / "settings";
  fs::create_directories(folder);
  const std::string target = (folder / "orvel.cfg").string();
  Settings settings;
  EXPECT_FALSE(LoadPersistentFile(settings, target));
  EXPECT_TRUE(settings.Value.empty()) << "a missing file resets the object";

  // A file named orvel.tmp already exists with foreign content. The test expects it to be there
  // afterwards, so saving must neither fail because of it nor delete it.
  std::ofstream(folder / "orvel.tmp") << "someone else's file";
  settings.Value = "first";
  ASSERT_TRUE(SavePersistentFile(settings, target));
  // The target is made read-only by its owner before the second save, which must still replace it.
  fs::permissions(target, fs::perms::owner_read, fs::perm_options::replace);
  settings.Value = "second";
  ASSERT_TRUE(SavePersistentFile(settings, target)) << "a read-only target is replaced";

  Settings loaded;
  ASSERT_TRUE(LoadPersistentFile(loaded, target));
  EXPECT_EQ(loaded.Value, "second");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"orvel.cfg", "orvel.tmp"})) << "no temporary file is left behind";
}

}  // namespace
}  // namespace kestrom
