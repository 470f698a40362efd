// The document fuzz target's object.
#include "document_fuzz_object.h"

namespace kestrom::testing {

namespace {
// Built on the first call and shared afterwards, so Choice and Choices use the same enum type
// object.
const XEnumType& ChoiceType() {
  static const XEnumType type{"TChoice", {"chOne", "chTwo", "chThree"}};
  return type;
}
}  // namespace

// Declares one property for each field under its document name. Rows is reached through a lambda
// that returns the address of the member collection, and Children is a list of FuzzRoot, so
// documents can nest roots inside roots.
void FuzzRoot::DescribeProperties(XPropertyBuilder<FuzzRoot>& p) {
  p.Integer("Number", &FuzzRoot::Number).WithDefault(0);
  p.Int64("Big", &FuzzRoot::Big).WithDefault(0);
  p.Boolean("Flag", &FuzzRoot::Flag).WithDefault(0);
  p.Enum("Choice", ChoiceType(), &FuzzRoot::Choice).WithDefault(0);
  p.EnumSet("Choices", ChoiceType(), &FuzzRoot::Choices).WithDefault(0);
  p.Float("Ratio", &FuzzRoot::Ratio);
  p.String("Text", &FuzzRoot::Text);
  p.Strings("Lines", &FuzzRoot::Lines);
  p.Object("Blob", &FuzzRoot::Blob);
  p.Object("Rows", [](FuzzRoot& self) { return &self.Rows; });
  p.ObjectList<FuzzRoot>("Children", &FuzzRoot::Children);
}

// Must run before reading any document that names FuzzRoot or FuzzRow.
void RegisterDocumentFuzzClasses() {
  XRegisterClass<FuzzRoot>();
  XRegisterClass<FuzzRow>();
}

}  // namespace kestrom::testing
