// The filer tests' objects: property tables, the group's data registration, and a sample root.
#include "filer_test_objects.h"

#include <cstring>

#include "persistence/data_index.h"

namespace kestrom::testing {

// The base class copies the named state first, and a refusal there returns false with Value
// untouched. Value is copied only when the source really is a FilerTestSub; any other source the
// base accepts still returns true and leaves Value as it was.
bool FilerTestSub::AssignFrom(Persistent* source) {
  if (!TXNamedPersistent::AssignFrom(source)) return false;
  if (auto* sub = dynamic_cast<FilerTestSub*>(source)) Value = sub->Value;
  return true;
}

// The function-local static builds the enumeration once, on first use. Color holds an index into
// these names (2 is tcBlue), and Colors holds a bit set over the same names.
const XEnumType& FilerTestColorType() {
  static const XEnumType type{"TFilerTestColor", {"tcRed", "tcGreen", "tcBlue"}};
  return type;
}

// Each name given here is the name the property is stored under. Tags is a plain member rather
// than an owned pointer, so it is reached through a lambda that returns its address.
void FilerTestRoot::DescribeProperties(XPropertyBuilder<FilerTestRoot>& p) {
  p.Integer("Count", &FilerTestRoot::Count).WithDefault(0);
  p.Int64("Big", &FilerTestRoot::Big).WithDefault(0);
  p.Boolean("Flag", &FilerTestRoot::Flag).WithDefault(0);
  p.Enum("Color", FilerTestColorType(), &FilerTestRoot::Color).WithDefault(0);
  p.EnumSet("Colors", FilerTestColorType(), &FilerTestRoot::Colors).WithDefault(0);
  p.Float("Ratio", &FilerTestRoot::Ratio);
  p.Float("When", &FilerTestRoot::When);
  p.String("Title", &FilerTestRoot::Title);
  p.Strings("Lines", &FilerTestRoot::Lines);
  p.Object("Sub", &FilerTestRoot::Sub);
  p.Object("Tags", [](FilerTestRoot& self) { return &self.Tags; });
  p.ObjectList<FilerTestSub>("Children", &FilerTestRoot::Children);
}

namespace {

// Maps a datum name to the root member that is read into or written from: Blob as a stream, Note
// and Extra as persistent objects. Any other name yields an empty target (std::monostate), which
// RegisterObjectTargets tests for.
TXDataTarget TargetOf(FilerTestRoot& root, const std::string& name) {
  if (name == "Blob") return static_cast<XStream*>(&root.Blob);
  if (name == "Note") return static_cast<Persistent*>(root.Note);
  if (name == "Extra") return static_cast<Persistent*>(root.Extra.get());
  return {};
}

// Replaces the stream's contents with the text and rewinds it to position 0, so that whoever reads
// it next starts at the first byte rather than at the end.
void Write(XMemoryStream& stream, const std::string& text) {
  stream.Clear();
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  stream.SetPosition(0);
}

}  // namespace

// Walks the index entries already present (for example, the ones found while reading) and
// activates and retargets only those whose name TargetOf knows; other entries keep their state. A
// group whose main object is not a FilerTestRoot changes nothing.
void FilerTestGroup::RegisterObjectTargets() {
  FilerTestRoot* root = Root();
  if (root == nullptr) return;
  TXDataIndexCollection& entries = DataIndex().DataIndex();
  for (std::int32_t i = 0; i < entries.Count(); ++i) {
    TXDataTarget target = TargetOf(*root, entries[i]->Name());
    if (std::holds_alternative<std::monostate>(target)) continue;
    entries[i]->SetActive(true);
    entries[i]->SetTarget(target);
  }
}

// Adds one entry per name in ObjectData, in that order, so a test can shorten or reorder the list.
// The second argument is always empty.
void FilerTestGroup::RegisterObjectData() {
  FilerTestRoot* root = Root();
  if (root == nullptr) return;
  for (const std::string& name : ObjectData) DataIndex().DataIndex().Add(name, "", TargetOf(*root, name));
}

// A group has at most one "Bytes" entry here, so each call points it at the stream of the item
// currently in hand. Nothing happens if the item is not a FilerTestPart or if no such entry was
// found.
void FilerTestGroup::RegisterItemTargets(RootObject* item) {
  auto* part = dynamic_cast<FilerTestPart*>(item);
  TXDataIndexItem* entry = DataIndex().DataIndex().Find("Bytes");
  if (part == nullptr || entry == nullptr) return;
  entry->SetActive(true);
  entry->SetTarget(static_cast<XStream*>(&part->Bytes));
}

// Only a FilerTestPart contributes a datum; any other item type adds no entry.
void FilerTestGroup::RegisterItemData(RootObject* item) {
  if (auto* part = dynamic_cast<FilerTestPart*>(item)) {
    DataIndex().DataIndex().Add("Bytes", "", static_cast<XStream*>(&part->Bytes));
  }
}

// The base class is prepared first, then the groups are added. "Data" is added first, which is
// what DataGroup relies on when it takes Groups()[0]. An object that is not a FilerTestRoot gets
// no groups.
void FilerTestFiler::Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) {
  TXRStreamFiler::Prepare(obj, mode, options);
  auto* root = dynamic_cast<FilerTestRoot*>(obj);
  if (root == nullptr) return;
  AddGroup<FilerTestGroup>("Data", root, FilerItemsOf(root->Parts));
  if (mode == 1) AddGroup<TXRStreamFilerGroup>("Loose", nullptr, FilerItemsOf(root->Loose));
}

// The single group has an empty name and no main object, and it covers the collection's items. For
// an object that is not a Collection, only the base preparation happens.
void FilerTestStreamsFiler::Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) {
  TXRStreamFiler::Prepare(obj, mode, options);
  if (auto* items = dynamic_cast<Collection*>(obj)) {
    AddGroup<TXRStreamItemsFilerGroup>("", nullptr, FilerItemsOf(*items));
  }
}

// The filer's own classes are registered before the test classes.
void RegisterFilerTestClasses() {
  RegisterFilerClasses();
  XRegisterClass<FilerTestSub>();
  XRegisterClass<FilerTestPart>();
  XRegisterClass<FilerTestComponent>();
  XRegisterClass<FilerTestRoot>();
}

// Every value differs from its default so that each property is stored. Big is 2^40, which is
// beyond 32 bits. Colors is 5, which is bits 0 and 2. Title carries &, < and >, and Lines includes
// an empty string.
void FillSampleRoot(FilerTestRoot& root) {
  root.SetName("sample");
  root.SetLgID(1050);
  root.Count = -7;
  root.Big = 1LL << 40;
  root.Flag = true;
  root.Color = 2;
  root.Colors = 5;
  root.Ratio = 0.125;
  root.When = 46368.5;
  root.Title = "Orvel & <Calendar>";
  root.Lines = {"first", "", "third"};
  root.Sub->Value = 42;
  root.Sub->SetName("sub");
  // The key "A" appears twice, so parts 0 and 2 share a key.
  const char* keys[] = {"A", "B", "A"};
  for (int i = 0; i < 3; ++i) {
    FilerTestPart* part = root.Parts.Add();
    part->Label = "part " + std::to_string(i);
    part->Size = 100 + i;
    part->SetXFilter(keys[i]);
    // Part i gets 10 + i copies of the letter 'a' + i: part 0 gets ten 'a', and part 2 gets twelve
    // 'c'.
    Write(part->Bytes, std::string(static_cast<std::size_t>(10 + i), static_cast<char>('a' + i)));
  }
  // Each pass adds one tag, one child (Value 10, then 20) and one named loose object (Value 1000,
  // then 1001).
  for (int i = 0; i < 2; ++i) {
    root.Tags.Add()->SetS("tag " + std::to_string(i));
    auto* child = XCreate<FilerTestSub>();
    child->Value = 10 * (i + 1);
    root.Children.Add(child);
    auto* loose = XCreate<FilerTestSub>();
    loose->Value = 1000 + i;
    loose->SetName("loose " + std::to_string(i));
    root.Loose.Add(loose);
  }
  // The blob contains a CR LF pair in its middle.
  Write(root.Blob, "blob bytes\r\nwith a second line");
  root.Note->SetS("a note");
  root.Extra->Value = 99;
  root.Extra->SetName("extra");
}

}  // namespace kestrom::testing
