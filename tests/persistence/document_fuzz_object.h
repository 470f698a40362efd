// The object the document fuzz target reads into: one property of every kind, a collection and a list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/collection.h"
#include "core/containers.h"
#include "core/persistent.h"
#include "persistence/stream_object.h"

namespace kestrom::testing {

// A collection row with one string property, giving the fuzz documents a collection to fill.
class FuzzRow : public TXCollectionItem {
 public:
  KX_CLASS(FuzzRow, TXCollectionItem)
  explicit FuzzRow(Collection* collection) : TXCollectionItem(collection) {}
  std::string Text;
  static void DescribeProperties(XPropertyBuilder<FuzzRow>& p) { p.String("Text", &FuzzRow::Text); }
};

// Has one field for each property kind the builder offers, plus an object, a collection and a list
// of its own class, so one document can exercise every reader path.
class FuzzRoot : public TXNamedPersistent {
 public:
  KX_CLASS(FuzzRoot, TXNamedPersistent)
  std::int32_t Number = 0;
  std::int64_t Big = 0;
  bool Flag = false;
  std::int32_t Choice = 0;
  std::int64_t Choices = 0;
  double Ratio = 0;
  std::string Text;
  std::vector<std::string> Lines;
  // Created along with the root, so Blob already points to a stream object before any document is
  // read.
  XOwned<TXStreamObject> Blob{XCreate<TXStreamObject>()};
  TXCollection<FuzzRow> Rows;
  TXObjectList<FuzzRoot> Children{true};

  static void DescribeProperties(XPropertyBuilder<FuzzRoot>& p);
};

void RegisterDocumentFuzzClasses();

}  // namespace kestrom::testing
