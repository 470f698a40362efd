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

// Limits of a document that is read. The documents this program writes hold one object each (lists of items
// go into documents of their own) and nest one element per object level, three more for the "objects", the
// root "o" and a "p" element; the writer refuses more than kMaxDocumentDepth object levels. A document past
// these limits is damaged or hostile: it is refused before pugixml builds its tree (about 64 bytes a node) and
// before any object is made from it (a collection item or list element per "i" element), so that a few
// kilobytes of compressed, crafted elements cannot take hundreds of megabytes. 16 MiB leaves room for binary
// properties (hex, two digits a byte) far beyond what any object carries; the documents this program writes
// hold tens to hundreds of elements (an object's properties and its small collections: a package's
// applications, components and languages; a data index of a few entries), so 65,536 leaves ample room.
inline constexpr std::int64_t kMaxDocumentSize = std::int64_t{16} << 20;
inline constexpr int kMaxDocumentDepth = 64;
inline constexpr int kMaxDocumentElementDepth = kMaxDocumentDepth + 3;
inline constexpr std::int64_t kMaxDocumentElements = std::int64_t{1} << 16;

// A memory stream that receives a document being read: growing past kMaxDocumentSize raises EStreamError, so
// that an item inflating to a huge document stops at the limit.
class XDocumentBuffer : public XMemoryStream {
 public:
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  void SetSize(std::int64_t size) override;
};

// Writes `root` (a component: its Name becomes the root element's name; any other object: an empty name) as a
// document into `stream` at its position. False when writing failed; what was written stays.
bool WriteDocument(RootObject& root, XStream& stream, bool indented = false);
// The document as text.
std::string WriteDocumentText(RootObject& root);

// Reads the first "o" element under "objects" into `object`. An empty stream leaves the object as it is (true);
// a stream that is not XML, or has no "objects" root, answers false and changes nothing. A document past the
// limits above answers false with code 44 and a text saying which limit (kept when a code is recorded).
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
