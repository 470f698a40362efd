// Object documents: published properties, collections, object lists and binary properties as XML.
#pragma once

#include <cstdint>
#include <string>

#include "core/collection.h"
#include "core/component.h"
#include "core/object.h"
#include "core/stream.h"

namespace kestrom {

// Document grammar (UTF-8, no indentation, the whole tree on one line):
//
//   <?xml version="1.0" encoding="UTF-8"?>CR LF
//   <objects><o name="ROOT NAME"> ...children of the root object... </o></objects>CR LF
//
// An "o" element's children: the written published properties in declaration order (inherited first), a
// simple one as <p name="NAME">VALUE</p>, an object as a nested <o name="NAME">; then, for a collection, one
// <i name="DISPLAY NAME"> per item; for an object list property, one <i type="CLASS NAME"> per element; for any
// other persistent object, its binary properties as <p name="NAME">HEX</p> (upper-case hexadecimal, 64 digits
// a line, lines joined by CR LF). Readers accept the children in any order and skip what they do not know.
//
// Value texts: integers in decimal; enumerations and Booleans by name ("True", "False"); floating point and
// date-time in the general format with up to 15 significant digits and "." whatever the locale ("46368.5",
// "1E-5"); strings as they are; sets as [a,b]; string lists as their lines joined by CR LF. A property is
// written when it is stored and differs from its default (see XPropertyInfo::ShouldWrite).

// Writes `root` (a component: its Name becomes the root element's name; any other object: an empty name) as a
// document into `stream` at its position. False when writing failed; what was written stays.
bool WriteDocument(RootObject& root, XStream& stream, bool indented = false);
// The document as text.
std::string WriteDocumentText(RootObject& root);

// Reads the first "o" element under "objects" into `object`. An empty stream leaves the object as it is (true);
// a stream that is not XML, or has no "objects" root, answers false and changes nothing.
bool ReadDocument(RootObject& object, XStream& stream);
bool ReadDocumentText(RootObject& object, const std::string& text);

// Wraps an object so that a document also names the object's class: the component's published properties are
// ObjClassName and Obj. Setting Obj sets ObjClassName; setting ObjClassName (unless reading into a given object)
// forgets the object, and reading Obj then creates an instance of that registered class.
// Thread-safety: one thread at a time.
class TXObjectComponent : public TXComponent {
 public:
  KX_CLASS(TXObjectComponent, TXComponent)

  TXObjectComponent() = default;
  ~TXObjectComponent() override;

  static void DescribeProperties(XPropertyBuilder<TXObjectComponent>& p);

  const std::string& ObjClassName() const { return obj_class_name_; }
  void SetObjClassName(const std::string& name);
  // The wrapped object; creates an instance of ObjClassName when only the class is known (null when it is not
  // registered).
  RootObject* Obj();
  // Wraps `object` (not owned).
  void SetObj(RootObject* object);
  // Gives up the object this component created, to the caller.
  RootObject* ReleaseObj();

  // Reading goes into the object given with SetObj; the class name in the document is ignored.
  void SetReadingIntoGiven(bool value) { reading_into_given_ = value; }

  // Writes `object` wrapped as a document into `dest`. Code 45 on failure.
  static bool SaveObjectDocument(RootObject& object, XStream& dest);
  // Reads a document into the given `object`. Code 44 on failure.
  static bool LoadObjectDocument(RootObject& object, XStream& source);
  // Reads a document and creates the object whose class it names (the caller owns it); null and code 44 when
  // the class is unknown or the document cannot be read.
  static RootObject* CreateFromDocument(XStream& source);
  // Adds an item to `collection` and reads a document into it; the item is deleted again on failure (null,
  // code 44).
  static CollectionItem* LoadCollectionItem(Collection& collection, XStream& source);

 private:
  void DropOwned();

  std::string obj_class_name_;
  RootObject* obj_ = nullptr;
  bool owns_obj_ = false;
  bool reading_into_given_ = false;
};

// An object that loads itself from and saves itself to a stream (a filer's root, a settings object).
class XStreamPersistable {
 public:
  virtual ~XStreamPersistable() = default;
  virtual bool LoadFromStream(XStream& stream) = 0;
  virtual bool SaveToStream(XStream& stream) = 0;
  // Back to the state of a fresh object.
  virtual void ResetObject() = 0;
};

// When the file exists: opens it read-only (others may not write) and answers whether loading succeeded.
// When it does not: resets the object and answers false. Any failure answers false.
bool LoadPersistentFile(XStreamPersistable& object, const std::string& file_name);
// Saves into a new temporary file beside the target (the target's name with the extension ".tmp", made
// unique), then replaces the target with it (a read-only target is made writable first). A target that is
// itself a ".tmp" file is written directly. A crash never leaves a half-written target. Answers whether every
// step succeeded; a leftover temporary file is deleted.
bool SavePersistentFile(XStreamPersistable& object, const std::string& file_name);

// Registers the persistence layer's classes (and the core's).
void RegisterPersistenceClasses();

}  // namespace kestrom
