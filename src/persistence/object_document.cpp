// Object documents through pugixml: writing and reading published properties, items and binary properties;
// the object component; whole-file load and save.
#include "persistence/object_document.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>

#include <pugixml.hpp>

#include "core/ascii_text.h"
#include "core/error.h"
#include "persistence/document_values.h"
#include "persistence/error_codes.h"
#include "persistence/stream_box.h"
#include "persistence/stream_item.h"
#include "persistence/stream_object.h"
#include "platform/file_stream.h"

namespace kestrom {

namespace {

// Turns an object and everything it reaches through published properties into an XML document, and
// reads such a document back into an existing object, using the class registry's property
// descriptions to decide what each element means. WriteObject and ReadObject recurse through "p",
// "o" and "i" elements with a depth counter, while the two definer classes bridge binary
// properties to hex text. ReadDocument guards pugixml by reading the whole stream under a size cap
// and measuring nesting and element count with a light scanner before any tree is built.
// TXObjectComponent wraps an object so its class name travels with it. The file helpers load
// through a file stream and save through a temporary file renamed over the target.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
// pugixml without end-of-line normalisation, so that CR LF in values survives a round trip.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_eol;

// Declared ahead because property writing, object lists and nested objects recurse back into the
// whole-object writer and reader.
void WriteObject(RootObject& object, pugi::xml_node element, int depth);
void ReadObject(RootObject& object, pugi::xml_node element, int depth);

// Writes one property as a child of `element`.
void WriteProperty(RootObject& object, const XPropertyInfo& info, pugi::xml_node element, int depth) {
  // Every scalar kind ends as one "p" element named after the property, with its value as element
  // text.
  const auto simple = [&](const std::string& text) {
    pugi::xml_node p = element.append_child("p");
    p.append_attribute("name") = info.Name.c_str();
    p.text().set(text.c_str());
  };
  switch (info.Kind) {
    case XPropertyKind::kInteger:
    case XPropertyKind::kInt64: simple(std::to_string(info.GetOrdinal(object))); break;
    // When NameOf gives an empty text, or the property has no enumeration, the ordinal is written
    // in decimal instead, for example "7".
    case XPropertyKind::kEnumeration: {
      const std::int64_t value = info.GetOrdinal(object);
      const std::string name = info.Enum != nullptr ? info.Enum->NameOf(value) : std::string();
      simple(name.empty() ? std::to_string(value) : name);
      break;
    }
    case XPropertyKind::kFloat: simple(FormatDocumentFloat(info.GetFloat(object))); break;
    case XPropertyKind::kString: simple(info.GetString(object)); break;
    case XPropertyKind::kSet: simple(FormatDocumentSet(info.GetOrdinal(object), *info.Enum)); break;
    case XPropertyKind::kStrings: simple(JoinDocumentLines(info.GetStrings(object))); break;
    case XPropertyKind::kObject:
    case XPropertyKind::kInterface: {
      RootObject* sub = info.GetObject(object);
      // A null object writes no element at all, so reading leaves the receiving sub-object as it
      // is rather than clearing it.
      if (sub == nullptr) break;
      pugi::xml_node o = element.append_child("o");
      o.append_attribute("name") = info.Name.c_str();
      WriteObject(*sub, o, depth + 1);
      break;
    }
    // The "o" element is written even for an empty list, so a reader reaches ReadObjectList and
    // empties its own list.
    case XPropertyKind::kObjectList: {
      pugi::xml_node o = element.append_child("o");
      o.append_attribute("name") = info.Name.c_str();
      const int count = info.List.Count(object);
      for (int i = 0; i < count; ++i) {
        RootObject* item = info.List.Item(object, i);
        // Null entries are dropped, so a list read back can be shorter than the one written; each
        // kept entry records its class name for XClassRegistry::Create.
        if (item == nullptr) continue;
        pugi::xml_node child = o.append_child("i");
        child.append_attribute("type") = item->ClassName();
        WriteObject(*item, child, depth + 1);
      }
      break;
    }
  }
}

// Collects an object's binary properties into "p" children while writing.
class HexWriter : public XPropertyDefiner {
 public:
  explicit HexWriter(pugi::xml_node element) : element_(element) {}
  void DefineBinaryProperty(const std::string& name, const std::function<void(XStream&)>&,
                            const std::function<void(XStream&)>& write, bool has_data) override {
    // A property reporting no data leaves no element, and on reading its reader is then not
    // called.
    if (!has_data) return;
    XMemoryStream bytes;
    // The property's own writer fills an in-memory stream, whose bytes become the hex text of the
    // element.
    write(bytes);
    pugi::xml_node p = element_.append_child("p");
    p.append_attribute("name") = name.c_str();
    p.text().set(FormatDocumentHex(bytes.Bytes()).c_str());
  }

 private:
  pugi::xml_node element_;
};

// Hands the matching "p" children to an object's binary property readers.
class HexReader : public XPropertyDefiner {
 public:
  explicit HexReader(pugi::xml_node element) : element_(element) {}
  void DefineBinaryProperty(const std::string& name, const std::function<void(XStream&)>& read,
                            const std::function<void(XStream&)>&, bool) override {
    // Names compare ignoring ASCII case and the first matching element wins; when none matches,
    // the reader is not called and the property keeps its value.
    for (pugi::xml_node p : element_.children("p")) {
      if (!EqualsIgnoringAsciiCase(p.attribute("name").value(), name)) continue;
      XMemoryStream bytes(ParseDocumentHex(p.text().get()));
      try {
        read(bytes);
      } catch (const std::exception&) {
        // A damaged binary property is skipped like any unreadable value.
      }
      // Returning after the first match, whether or not reading threw, keeps a duplicate element
      // from being read a second time.
      return;
    }
  }

 private:
  pugi::xml_node element_;
};

void WriteObject(RootObject& object, pugi::xml_node element, int depth) {
  // The depth error is thrown as EInvalidOperation so it escapes the per-property catch below and
  // aborts the whole write; WriteDocument answers false for it.
  if (depth > kMaxDocumentDepth) throw EInvalidOperation("the object graph nests too deeply to be written");
  if (const XClassProperties* properties = XClassRegistry::PropertiesOf(object)) {
    for (const XPropertyInfo* info : properties->All()) {
      // Other failures of one property drop only that property; elements already appended for it
      // before the failure stay in place.
      try {
        if (info->ShouldWrite(object)) WriteProperty(object, *info, element, depth);
      } catch (const EInvalidOperation&) {
        throw;
      } catch (const std::exception&) {
        // A property that fails is skipped.
      }
    }
  }
  // A collection writes its items instead of binary properties; only persistent objects that are
  // not collections go through DefineProperties.
  if (auto* collection = dynamic_cast<Collection*>(&object)) {
    for (std::int32_t i = 0; i < collection->Count(); ++i) {
      CollectionItem* item = collection->GetItem(i);
      pugi::xml_node child = element.append_child("i");
      // Items carry only their display name; their class is whatever the collection's AddItem
      // creates when the document is read.
      child.append_attribute("name") = item->GetDisplayName().c_str();
      WriteObject(*item, child, depth + 1);
    }
  } else if (auto* persistent = dynamic_cast<Persistent*>(&object)) {
    HexWriter writer(element);
    persistent->DefineProperties(writer);
  }
}

// Sets a simple property from its text; unreadable values give 0 (numbers) or are skipped (names).
void ReadSimpleProperty(RootObject& object, const XPropertyInfo& info, const char* text) {
  switch (info.Kind) {
    case XPropertyKind::kInteger:
    case XPropertyKind::kInt64: info.SetOrdinal(object, ParseDocumentInteger(text)); break;
    case XPropertyKind::kEnumeration:
      if (info.Enum != nullptr) {
        // An unknown name leaves the property unchanged, unlike the numeric kinds, which store
        // whatever the parser gives.
        if (const auto value = info.Enum->ValueOf(text)) info.SetOrdinal(object, *value);
      }
      break;
    case XPropertyKind::kFloat: info.SetFloat(object, ParseDocumentFloat(text)); break;
    case XPropertyKind::kString: info.SetString(object, text); break;
    case XPropertyKind::kSet: info.SetOrdinal(object, ParseDocumentSet(text, *info.Enum)); break;
    case XPropertyKind::kStrings: info.SetStrings(object, SplitDocumentLines(text)); break;
    // Object kinds arrive as "o" elements and are handled in ReadObject, so a "p" naming one is
    // ignored here.
    default: break;
  }
}

void ReadObjectList(RootObject& object, const XPropertyInfo& info, pugi::xml_node element, int depth) {
  // The list is emptied first, so the document replaces its elements rather than adding to them.
  info.List.Clear(object);
  for (pugi::xml_node child : element.children("i")) {
    RootObject* created = XClassRegistry::Create(child.attribute("type").value());
    if (created == nullptr) continue;  // an unknown class is skipped
    // An element is added before its properties are read, so it is already in the list while being
    // filled; a refused one is freed here because the list did not take it.
    if (!info.List.Add(object, created)) {
      XFree(created);
      continue;
    }
    // The caller passes its own depth, so list elements are read one level deeper, matching the
    // depth + 1 WriteObject uses for them.
    ReadObject(*created, child, depth + 1);
  }
}

void ReadObject(RootObject& object, pugi::xml_node element, int depth) {
  // Past the depth limit nothing is read and no error is raised; CheckDocumentShape refuses such
  // documents before they get here when they come through ReadDocument.
  if (depth > kMaxDocumentDepth) return;
  const XClassProperties* properties = XClassRegistry::PropertiesOf(object);
  for (pugi::xml_node child : element.children()) {
    // Without property descriptions no "p" or "o" child is read, yet collection items and binary
    // properties below are still handled.
    if (properties == nullptr) break;
    const std::string_view kind = child.name();
    if (kind != "p" && kind != "o") continue;
    const XPropertyInfo* info = properties->Find(child.attribute("name").value());
    if (info == nullptr) continue;
    try {
      if (kind == "p") {
        // Read-only properties are skipped even when the document holds a value for them.
        if (!info->IsReadOnly()) ReadSimpleProperty(object, *info, child.text().get());
      } else if (info->Kind == XPropertyKind::kObject || info->Kind == XPropertyKind::kInterface) {
        // A nested object is read into the instance the property already holds; when it holds
        // none, the element is ignored and nothing is created.
        if (RootObject* sub = info->GetObject(object)) ReadObject(*sub, child, depth + 1);
      } else if (info->Kind == XPropertyKind::kObjectList) {
        ReadObjectList(object, *info, child, depth);
      }
    } catch (const std::exception&) {
      // A property that fails is skipped.
    }
  }
  if (auto* collection = dynamic_cast<Collection*>(&object)) {
    // Items are cleared and recreated one per "i" element, so the document alone defines the
    // collection's content.
    collection->ClearItems();
    for (pugi::xml_node child : element.children("i")) {
      CollectionItem* item = collection->AddItem();
      // Only items of this class can take the stored display name; others keep whatever AddItem
      // gave them.
      if (auto* framework_item = dynamic_cast<TXCollectionItem*>(item)) {
        framework_item->SetDisplayName(child.attribute("name").value());
      }
      ReadObject(*item, child, depth + 1);
    }
  } else if (auto* persistent = dynamic_cast<Persistent*>(&object)) {
    HexReader reader(element);
    persistent->DefineProperties(reader);
  }
}

// Refuses a document past the limits: records 44 with `text` (unless a code is recorded) and raises.
[[noreturn]] void RefuseDocument(const std::string& text) {
  // The reason is recorded before throwing because callers such as ReadDocument only answer false,
  // so the thread's error data is where the limit text survives.
  ThreadErrorData().SetFirstError(kErrorRead, 0, false, text);
  throw EStreamError(text);
}

// Reads a whole stream from its start; a stream larger than kMaxDocumentSize is refused.
std::string ReadAll(XStream& stream) {
  // The size is checked before the buffer is allocated, so an oversized stream costs no memory;
  // reading starts at position 0 whatever the stream's current position.
  if (stream.Size() > kMaxDocumentSize) {
    RefuseDocument("the document is larger than " + std::to_string(kMaxDocumentSize >> 20) + " MiB");
  }
  std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

// Skips from `at` to just past `terminator` (the end of the text when it is missing).
std::size_t SkipPast(std::string_view text, std::size_t at, std::string_view terminator) {
  // Example: in "<!-- a -->x" with at 4, "-->" is found at 7, giving 10, the index of "x".
  const std::size_t found = text.find(terminator, at);
  return found == std::string_view::npos ? text.size() : found + terminator.size();
}

// Measures the element nesting and count of `text` without building a tree, and refuses it past the limits.
// For well-formed XML the measures are exact; for text that is not, pugixml rejects it afterwards.
void CheckDocumentShape(std::string_view text) {
  int depth = 0;
  std::int64_t elements = 0;
  std::size_t at = text.find('<');
  while (at < text.size()) {
    // The longer "<!--" and "<![CDATA[" prefixes are tested before the general "<!" because their
    // terminators differ: a ">" inside a comment or CDATA section must not end it.
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      at = SkipPast(text, at + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      at = SkipPast(text, at + 9, "]]>");
    } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
      at = SkipPast(text, at + 2, ">");
    } else if (rest.starts_with("</")) {
      // Closing tags only lower the depth; they are not counted as elements.
      --depth;
      at = SkipPast(text, at + 2, ">");
    } else {
      // An element's start tag: find its end past quoted attribute values.
      std::size_t end = at + 1;
      char quote = 0;
      // A ">" inside a quoted attribute value does not end the tag: in <a t="x>y">, the scan stops
      // at the final ">".
      while (end < text.size() && (quote != 0 || text[end] != '>')) {
        if (quote != 0) {
          if (text[end] == quote) quote = 0;
        } else if (text[end] == '"' || text[end] == '\'') {
          quote = text[end];
        }
        ++end;
      }
      // A tag ending in "/>" opens nothing, so it counts as an element but not as a level; an
      // unterminated tag leaves end at the text's size and is not taken as empty.
      const bool empty_element = end < text.size() && text[end - 1] == '/';
      // Example: "<a><b/></a>" counts two elements and reaches depth 1, since b closes itself.
      if (++elements > kMaxDocumentElements) {
        RefuseDocument("the document has more than " + std::to_string(kMaxDocumentElements) + " elements");
      }
      if (!empty_element && ++depth > kMaxDocumentElementDepth) {
        RefuseDocument("the document nests deeper than " + std::to_string(kMaxDocumentDepth) + " object levels");
      }
      // When the tag had no ">", at moves past the end and the next find gives npos, which ends
      // the loop.
      at = end + 1;
    }
    at = text.find('<', at);
  }
}

// A pugixml writer into an XStream.
class StreamWriter : public pugi::xml_writer {
 public:
  explicit StreamWriter(XStream& stream) : stream_(stream) {}
  void write(const void* data, std::size_t size) override {
    // pugixml hands its output over in chunks and each goes straight to the stream, so no full
    // copy of the text is kept here.
    stream_.WriteBuffer(data, static_cast<std::int64_t>(size));
  }

 private:
  XStream& stream_;
};

}  // namespace

std::int64_t XDocumentBuffer::Write(const void* buffer, std::int64_t count) {
  // Written as a subtraction so Position + count cannot overflow: at 10 bytes below 16 MiB, a
  // 10-byte write passes and an 11-byte one is refused. Zero and negative counts pass through
  // unchecked.
  if (count > 0 && (Position() > kMaxDocumentSize || count > kMaxDocumentSize - Position())) {
    RefuseDocument("the document is larger than " + std::to_string(kMaxDocumentSize >> 20) + " MiB");
  }
  return XMemoryStream::Write(buffer, count);
}

void XDocumentBuffer::SetSize(std::int64_t size) {
  // Growing through SetSize is capped like writing, so sizing the buffer ahead cannot pass the
  // limit.
  if (size > kMaxDocumentSize) {
    RefuseDocument("the document is larger than " + std::to_string(kMaxDocumentSize >> 20) + " MiB");
  }
  XMemoryStream::SetSize(size);
}

bool WriteDocument(RootObject& root, XStream& stream, bool indented) {
  try {
    // The whole tree is built in memory before the stream is touched, so a failure in WriteObject,
    // such as excessive depth, writes nothing.
    pugi::xml_document document;
    pugi::xml_node o = document.append_child("objects").append_child("o");
    const auto* component = dynamic_cast<const TXComponent*>(&root);
    o.append_attribute("name") = component != nullptr ? component->Name().c_str() : "";
    WriteObject(root, o, 0);
    // The declaration is written by hand so that it ends in CR LF, which is why pugixml's own is
    // suppressed with format_no_declaration.
    stream.WriteBuffer(kDeclaration, static_cast<std::int64_t>(std::char_traits<char>::length(kDeclaration)));
    StreamWriter writer(stream);
    const unsigned flags = pugi::format_no_declaration | (indented ? pugi::format_indent : pugi::format_raw);
    document.save(writer, "  ", flags, pugi::encoding_utf8);
    // Raw output is one line with no line end, so CR LF is appended; indented output ends with
    // pugixml's own line end.
    if (!indented) stream.WriteBuffer("\r\n", 2);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string WriteDocumentText(RootObject& root) {
  XStringStream stream;
  // The answer of WriteDocument is not checked: on failure the text holds whatever had been
  // written.
  WriteDocument(root, stream);
  return stream.DataString();
}

bool ReadDocument(RootObject& object, XStream& stream) {
  try {
    // An empty stream is not an error and leaves the object as it is.
    if (stream.Size() == 0) return true;
    const std::string bytes = ReadAll(stream);
    // The shape check runs on the raw bytes before load_buffer, so an oversized or deeply nested
    // document is refused before pugixml allocates nodes; its EStreamError is caught below and
    // answered with false.
    CheckDocumentShape(bytes);
    pugi::xml_document document;
    // The encoding is given as UTF-8 explicitly, whatever the bytes declare.
    if (!document.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_utf8)) return false;
    const pugi::xml_node root = document.child("objects");
    if (!root) return false;
    const pugi::xml_node o = root.child("o");
    // An "objects" root without an "o" child counts as a valid, empty document.
    if (!o) return true;
    // A component's name travels as the root element's name.
    if (auto* component = dynamic_cast<TXComponent*>(&object)) {
      const pugi::xml_attribute name = o.attribute("name");
      // The name is applied before any property is read; an empty name attribute leaves the
      // component's own name.
      if (name && name.value()[0] != '\0') {
        try {
          component->SetName(name.value());
        } catch (const EInvalidOperation&) {
          // A sibling has the name already: the component keeps its own.
        }
      }
    }
    // Only the first "o" under "objects" is read; any further ones are ignored.
    ReadObject(object, o, 0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadDocumentText(RootObject& object, const std::string& text) {
  XStringStream stream(text);
  return ReadDocument(object, stream);
}

// ---- TXObjectComponent ----

void TXObjectComponent::DescribeProperties(XPropertyBuilder<TXObjectComponent>& p) {
  // ObjClassName is described before Obj, so the writer emits it first and ReadObject, which
  // follows document order, sets the class before Obj() is asked for the instance the "o" element
  // is read into.
  p.String("ObjClassName", &TXObjectComponent::ObjClassName, &TXObjectComponent::SetObjClassName);
  p.Object("Obj", &TXObjectComponent::Obj);
}

// Frees the wrapped object only when this component created it.
TXObjectComponent::~TXObjectComponent() { DropOwned(); }

void TXObjectComponent::DropOwned() {
  // obj_ is cleared even when not owned, so a given object is forgotten without being freed.
  if (owns_obj_) XFree(obj_);
  owns_obj_ = false;
  obj_ = nullptr;
}

void TXObjectComponent::SetObjClassName(const std::string& name) {
  // While reading into a given object, the document's class name is ignored so that it cannot drop
  // that object.
  if (reading_into_given_) return;
  // Setting the same name again keeps the existing object instead of dropping it and creating a
  // new one later.
  if (name == obj_class_name_ && obj_ != nullptr) return;
  DropOwned();
  const XClassInfo* cls = XClassRegistry::FindClass(name);
  // A registered class stores the registry's form of the name; an unknown name is kept as given,
  // and Obj() then answers null.
  obj_class_name_ = cls != nullptr ? cls->Name() : name;
}

RootObject* TXObjectComponent::Obj() {
  // Creation is lazy and retried on each call while it fails; an instance made here is owned and
  // later freed by DropOwned.
  if (obj_ == nullptr && !reading_into_given_ && !obj_class_name_.empty()) {
    obj_ = XClassRegistry::Create(obj_class_name_);
    owns_obj_ = obj_ != nullptr;
  }
  return obj_;
}

void TXObjectComponent::SetObj(RootObject* object) {
  // Wrapping the current object again must not drop it, which DropOwned would do if it was owned.
  if (object == obj_) return;
  DropOwned();
  obj_ = object;
  // The class name follows the object, so a document written through this wrapper names the
  // object's own class.
  obj_class_name_ = object != nullptr ? object->ClassName() : std::string();
}

RootObject* TXObjectComponent::ReleaseObj() {
  // Ownership, if the component had it, passes to the caller; a given object is simply detached.
  RootObject* object = obj_;
  owns_obj_ = false;
  obj_ = nullptr;
  return object;
}

bool TXObjectComponent::SaveObjectDocument(RootObject& object, XStream& dest) {
  XOwned<TXObjectComponent> wrapper(XCreate<TXObjectComponent>());
  // The caller's object is wrapped without ownership and detached again before the wrapper is
  // destroyed.
  wrapper->SetObj(&object);
  const bool ok = WriteDocument(*wrapper, dest);
  wrapper->ReleaseObj();
  // A failure records the write code on the thread's error data.
  if (!ok) ThreadErrorData().SetFirstError(kErrorWrite);
  return ok;
}

bool TXObjectComponent::LoadObjectDocument(RootObject& object, XStream& source) {
  XOwned<TXObjectComponent> wrapper(XCreate<TXObjectComponent>());
  wrapper->SetObj(&object);
  // Set after SetObj, so the document's ObjClassName is ignored and Obj() does not create an
  // instance in place of the caller's object.
  wrapper->SetReadingIntoGiven(true);
  const bool ok = ReadDocument(*wrapper, source);
  wrapper->ReleaseObj();
  if (!ok) ThreadErrorData().SetFirstError(kErrorRead);
  return ok;
}

RootObject* TXObjectComponent::CreateFromDocument(XStream& source) {
  try {
    const std::string text = ReadAll(source);
    // A leading "o" identifies the other format; a document written by WriteDocument starts with
    // "<".
    if (!text.empty() && text[0] == 'o') {
      // The runtime's textual component format: nothing in this system writes it, and it is not read here.
      ThreadErrorData().SetFirstError(kErrorRead, 0, false, "component text documents are not supported");
      return nullptr;
    }
    // The class name is found by a plain text search for the first ObjClassName element, before
    // any parsing, so an unknown class is rejected before objects are built.
    static constexpr std::string_view kOpen = "<p name=\"ObjClassName\">";
    const std::size_t open = text.find(kOpen);
    const std::size_t close = open == std::string::npos ? open : text.find("</p>", open + kOpen.size());
    if (open == std::string::npos || close == std::string::npos) {
      ThreadErrorData().SetFirstError(kErrorRead, 0, false, "the document names no class");
      return nullptr;
    }
    // Example: for <p name="ObjClassName">TXStreamItem</p> the text between the opening tag and
    // "</p>" is "TXStreamItem".
    const std::string class_name = text.substr(open + kOpen.size(), close - open - kOpen.size());
    if (XClassRegistry::FindClass(class_name) == nullptr) {
      ThreadErrorData().SetFirstError(kErrorRead, 0, false, "unknown class \"" + class_name + "\"");
      return nullptr;
    }
    XOwned<TXObjectComponent> wrapper(XCreate<TXObjectComponent>());
    // The class is set beforehand so Obj() can create the instance even when the document holds no
    // Obj element.
    wrapper->SetObjClassName(class_name);
    XStringStream document(text);
    // The instance is normally created during reading, when ReadObject asks for Obj; the Obj()
    // call here creates it when the document had none.
    if (!ReadDocument(*wrapper, document) || wrapper->Obj() == nullptr) {
      ThreadErrorData().SetFirstError(kErrorRead);
      return nullptr;
    }
    // The instance created here is owned by the wrapper, so releasing it hands it to the caller
    // instead of having it freed with the wrapper.
    return wrapper->ReleaseObj();
  } catch (const std::exception&) {
    ThreadErrorData().SetFirstError(kErrorRead);
    return nullptr;
  }
}

CollectionItem* TXObjectComponent::LoadCollectionItem(Collection& collection, XStream& source) {
  // The item is added first so LoadObjectDocument can fill it in place; on failure it is freed
  // again.
  CollectionItem* item = collection.AddItem();
  if (!LoadObjectDocument(*item, source)) {
    XFree(item);
    return nullptr;
  }
  return item;
}

// ---- Whole files ----

bool LoadPersistentFile(XStreamPersistable& object, const std::string& file_name) {
  std::error_code error;
  // The error_code overload keeps a failing existence check from throwing; such a failure counts
  // as a missing file.
  if (!std::filesystem::exists(file_name, error)) {
    object.ResetObject();
    return false;
  }
  try {
    // Others may read but not write the file while it loads; a null stream from Open answers
    // false.
    std::unique_ptr<XFileStream> file =
        XFileStream::Open(file_name, XFileMode::kOpenRead, XFileShare::kDenyWrite, nullptr);
    return file && object.LoadFromStream(*file);
  } catch (const std::exception&) {
    return false;
  }
}

bool SavePersistentFile(XStreamPersistable& object, const std::string& file_name) {
  namespace fs = std::filesystem;
  const fs::path target(file_name);
  // A ".tmp" target is created and written directly, without a further temporary file.
  if (target.extension() == ".tmp") {
    std::unique_ptr<XFileStream> file =
        XFileStream::Open(file_name, XFileMode::kCreate, XFileShare::kExclusive, nullptr);
    try {
      return file && object.SaveToStream(*file);
    } catch (const std::exception&) {
      return false;
    }
  }
  fs::path temporary = fs::path(target).replace_extension(".tmp");
  std::error_code error;
  // Example: for "data.cfg" the candidates are "data.tmp", then "data.tmp1", "data.tmp2" and so on
  // until one does not exist; a failing existence check also ends the search.
  for (int n = 1; fs::exists(temporary, error); ++n) {
    temporary = fs::path(target).replace_extension(".tmp" + std::to_string(n));
  }
  bool ok = false;
  {
    // The stream lives only inside this block, so the temporary file is closed before it is
    // renamed or removed.
    std::unique_ptr<XFileStream> file =
        XFileStream::Open(temporary.string(), XFileMode::kCreate, XFileShare::kExclusive, nullptr);
    try {
      ok = file && object.SaveToStream(*file);
      // Flushed only after a complete save, so buffered bytes reach the file before the rename
      // makes it the target.
      if (ok) file->Flush();
    } catch (const std::exception&) {
      ok = false;
    }
  }
  // Renaming over the target replaces it in one step, whatever its permissions: no moment without a file.
  if (ok) ok = std::rename(temporary.c_str(), target.c_str()) == 0;
  // On any failure the temporary file is removed and the target is not replaced.
  if (!ok) fs::remove(temporary, error);
  return ok;
}

void RegisterPersistenceClasses() {
  // Core classes are registered first, then this layer's, so that lookups by class name such as
  // those in ReadObjectList and Obj() can find them.
  RegisterCoreClasses();
  XRegisterClass<TXObjectComponent>();
  XRegisterClass<TXStreamObject>();
  XRegisterClass<TXCustomSizeStreamObject>();
  XRegisterClass<TXCustomStreamItem>();
  XRegisterClass<TXStreamItem>();
  XRegisterClass<TXCustomStreamBox>();
  XRegisterClass<TXStreamBox<>>();
}

}  // namespace kestrom
