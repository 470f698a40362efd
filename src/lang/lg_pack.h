// Language packs: the pack header (TXLgHeader), the whole pack (TXLgProject), header lists and the language filer.
#pragma once

#include <cstdint>
#include <string>

#include "core/containers.h"
#include "core/persistent.h"
#include "core/stream.h"
#include "lang/lg.h"
#include "persistence/filer.h"

namespace kestrom {

// A language pack is a record-stream container (persistence/container_records.h) written by TXLgFiler:
//
//   ELEMENT            CONTENT
//   file record        Kind 100, AppID and AppVer of the pack, Value4 0, Value5 0, Name "Language"
//   group "Language"   id 1, no group data
//   header 0 (kind 3)  item 0 (-3): the TXLgProject's document (its header properties, wrapped)
//                      item 1 (-6): the data index, one entry "Words" with Idx 2
//                      item 2 (-2): the word table text (lang/lg.h)
//   header i (kind 4)  one per binary item: item 0 (-1) key text; item 1 (-4) the TXBI's document;
//                      item 2 (-6) data index, entry "Data" with Idx 3; item 3 (-2) the item's bytes
//
// All items are zlib streams (negative ids). Word keys 1 and 2 hold the language id in decimal and its ISO 639
// code ("lgiso"); key 3 is not read by the program (the built-in packs hold the language's English
// name there).
inline constexpr std::uint32_t kLanguagePackKind = 100;
inline constexpr const char* kLanguagePackName = "Language";
inline constexpr const char* kLanguagePackExtension = ".xlg";
inline constexpr std::uint32_t kWordKeyLgID = 1;
inline constexpr std::uint32_t kWordKeyIso = 2;
inline constexpr std::uint32_t kWordKeyEnglishName = 3;

// The description of a language pack. Published, in this order: Name (the language's name in that language:
// "English", "Hrvatski"), LgID, AppID, AppVer (always written), Revision, Author, Contact, Comments, Data (when
// not empty). Run-time only: FileName (the file the pack was found in; empty for a built-in pack) and Source
// (the built-in pack's stream, not owned; null for a file). Clear resets all of them; Assign copies all.
// Thread-safety: one thread at a time.
class TXLgHeader : public TXNamedPersistent {
 public:
  KX_CLASS(TXLgHeader, TXNamedPersistent)

  TXLgHeader() = default;

  static void DescribeProperties(XPropertyBuilder<TXLgHeader>& p);

  std::uint32_t LgID() const { return lg_id_; }
  void SetLgID(std::uint32_t value) { lg_id_ = value; }
  std::uint32_t AppID() const { return app_id_; }
  void SetAppID(std::uint32_t value) { app_id_ = value; }
  std::uint32_t AppVer() const { return app_ver_; }
  void SetAppVer(std::uint32_t value) { app_ver_ = value; }
  const std::string& Revision() const { return revision_; }
  void SetRevision(const std::string& value) { revision_ = value; }
  const std::string& Author() const { return author_; }
  void SetAuthor(const std::string& value) { author_ = value; }
  const std::string& Contact() const { return contact_; }
  void SetContact(const std::string& value) { contact_ = value; }
  const std::string& Comments() const { return comments_; }
  void SetComments(const std::string& value) { comments_ = value; }
  const std::string& Data() const { return data_; }
  void SetData(const std::string& value) { data_ = value; }

  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& value) { file_name_ = value; }
  XStream* Source() const { return source_; }
  void SetSource(XStream* stream) { source_ = stream; }

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;

 private:
  std::uint32_t lg_id_ = 0;
  std::uint32_t app_id_ = 0;
  std::uint32_t app_ver_ = 0;
  std::string revision_;
  std::string author_;
  std::string contact_;
  std::string comments_;
  std::string data_;
  std::string file_name_;
  XStream* source_ = nullptr;
};

// A whole language pack: the header properties, the word table text (Words, owned) and the binary items
// (Items, owned). Neither is published: the filer stores them as items of their own. Clear empties both;
// Assign copies both.
// Thread-safety: one thread at a time.
class TXLgProject : public TXLgHeader {
 public:
  KX_CLASS(TXLgProject, TXLgHeader)

  TXLgProject() = default;

  XMemoryStream& Words() { return words_; }
  TXBCollection& Items() { return items_; }

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;

 private:
  XMemoryStream words_;
  TXBCollection items_;
};

// A list of pack headers (owning them unless made with owns_objects false).
// Thread-safety: one thread at a time.
class TXLgHeaderList : public TXObjectList<TXLgHeader> {
 public:
  explicit TXLgHeaderList(bool owns_objects = true) : TXObjectList<TXLgHeader>(owns_objects) {}

  using TXObjectList<TXLgHeader>::Add;
  // Appends a new TXLgHeader and answers it.
  TXLgHeader* Add();
  // The position of the first header whose LgID is `lg_id`, or -1.
  std::int32_t IndexOfLgID(std::uint32_t lg_id) const;
  // The position of the first header with a Source stream (a built-in pack), or -1.
  std::int32_t FirstBuiltIn() const;
  // With at least two headers, sorts them by Name without regard to letter case (full Unicode case folding;
  // equal names keep their order, though nothing promises it).
  void SortByName();
};

// The group of a language pack: item kind 4, binary items as stream items (their bytes as the datum "Data").
// Loading a TXLgProject, its Words stream is emptied and filled from the index entry "Words"; saving one, the
// entry "Words" carries its Words stream.
class TXLgFilerGroup : public TXRStreamItemsFilerGroup {
 public:
  KX_CLASS(TXLgFilerGroup, TXRStreamItemsFilerGroup)

  TXLgFilerGroup();

  void RegisterObjectTargets() override;
  void RegisterObjectData() override;
};

// The group "Languages" of install scripts, which carry their language packs as stream items.
class TXLgsFilerGroup : public TXRStreamItemsFilerGroup {
 public:
  KX_CLASS(TXLgsFilerGroup, TXRStreamItemsFilerGroup)

  TXLgsFilerGroup();
};

// The filer of language packs: container class TXQStream, Identity Kind 100 and Name "Language"; Prepare sets
// Identity.AppID and AppVer from the object (set them before loading), so a pack loads only when its file
// record carries exactly that Kind, AppID, AppVer, Value4 0, Value5 0 and Name; anything else fails with 41.
//   mode 0, a TXLgProject: one TXLgFilerGroup "Language" with the project and its Items;
//   mode 1, a TXLgHeader:  one TXLgFilerGroup "Language" with the header, no items, and the words not read;
//   anything else:         no group.
// Thread-safety: one thread at a time.
class TXLgFiler : public TXRStreamFiler {
 public:
  KX_CLASS(TXLgFiler, TXRStreamFiler)

  static constexpr std::int32_t kModeProject = 0;
  static constexpr std::int32_t kModeHeader = 1;

  TXLgFiler();

  void Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) override;
};

// Loading a pack: `header`'s AppID and AppVer say which application the pack must be for; the
// whole project with a TXLgProject (mode 0), the header only otherwise (mode 1). The object is loaded into a
// fresh one first and assigned only on success, so a pack that fails to load leaves it untouched (its
// FileName and Source are kept in every case). False with the filer's code in the thread's error record.
bool LoadLanguagePack(TXLgHeader& header, XStream& stream);
bool LoadLanguagePackFile(TXLgHeader& header, const std::string& file_name);
// Saves `project` as a pack into `stream` (at its position 0: what the stream held there is overwritten) with
// the project's AppID and AppVer in the file record. False with the filer's code recorded.
bool SaveLanguagePack(TXLgProject& project, XStream& stream);

// Registers the classes of the languages subsystem (and those below) for object documents. Safe to call more
// than once; the functions above call it.
void RegisterLangClasses();

}  // namespace kestrom
