// Pack headers and projects, header lists, the language filer and its groups, and pack loading and saving.
#include "lang/lg_pack.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "persistence/data_index.h"
#include "platform/case_fold.h"

namespace kestrom {

// ---- TXLgHeader ----

void TXLgHeader::DescribeProperties(XPropertyBuilder<TXLgHeader>& p) {
  // Cardinals without a declared default: always written (the document of every pack carries them).
  p.Integer("LgID", &TXLgHeader::lg_id_);
  // AppID and AppVer also go into the filer's Identity in Prepare. That is why LoadInto sets them
  // on its fresh object before loading: a pack whose file record carries another pair fails to
  // load.
  p.Integer("AppID", &TXLgHeader::app_id_);
  p.Integer("AppVer", &TXLgHeader::app_ver_);
  p.String("Revision", &TXLgHeader::revision_);
  p.String("Author", &TXLgHeader::author_);
  p.String("Contact", &TXLgHeader::contact_);
  p.String("Comments", &TXLgHeader::comments_);
  p.String("Data", &TXLgHeader::data_);
}

// The base part, the name, is copied first, and its failure stops the copy. A source that is not a
// TXLgHeader still answers true, with only the base part copied.
bool TXLgHeader::AssignFrom(Persistent* source) {
  if (!TXNamedPersistent::AssignFrom(source)) return false;
  if (auto* from = dynamic_cast<TXLgHeader*>(source)) {
    lg_id_ = from->lg_id_;
    app_id_ = from->app_id_;
    app_ver_ = from->app_ver_;
    revision_ = from->revision_;
    author_ = from->author_;
    contact_ = from->contact_;
    comments_ = from->comments_;
    data_ = from->data_;
    // The run-time fields are copied too. LoadInto saves FileName and Source before assigning and
    // sets them back afterwards, because its fresh object carries an empty name and a null stream.
    file_name_ = from->file_name_;
    source_ = from->source_;
  }
  return true;
}

void TXLgHeader::DoClear() {
  TXNamedPersistent::DoClear();
  SetName({});
  lg_id_ = 0;
  app_id_ = 0;
  app_ver_ = 0;
  revision_.clear();
  author_.clear();
  contact_.clear();
  comments_.clear();
  data_.clear();
  file_name_.clear();
  // Only the pointer is reset; the stream it pointed to is left alone.
  source_ = nullptr;
}

// ---- TXLgProject ----

bool TXLgProject::AssignFrom(Persistent* source) {
  // Words and items are copied only when the source is a TXLgProject other than this one. A plain
  // TXLgHeader source therefore leaves the current words and items as they were.
  if (!TXLgHeader::AssignFrom(source)) return false;
  if (auto* from = dynamic_cast<TXLgProject*>(source); from != nullptr && from != this) {
    words_.Bytes() = from->words_.Bytes();
    // After the bytes are copied, the stream is rewound so the next reader of Words starts at the
    // beginning, whatever position the source had.
    words_.SetPosition(0);
    items_.Assign(&from->items_);
  }
  return true;
}

void TXLgProject::DoClear() {
  TXLgHeader::DoClear();
  words_.Clear();
  items_.ClearItems();
}

// ---- TXLgHeaderList ----

TXLgHeader* TXLgHeaderList::Add() {
  // XCreate makes the header and Add hands it to the list; a list made with owns_objects true
  // frees it.
  TXLgHeader* header = XCreate<TXLgHeader>();
  Add(header);
  return header;
}

// This is a linear scan in list order, so among headers with the same LgID the earliest wins.
std::int32_t TXLgHeaderList::IndexOfLgID(std::uint32_t lg_id) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    if ((*this)[i]->LgID() == lg_id) return i;
  }
  return -1;
}

std::int32_t TXLgHeaderList::FirstBuiltIn() const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    if ((*this)[i]->Source() != nullptr) return i;
  }
  return -1;
}

// Every header is taken out with Extract and paired with its case-folded name; a name that
// FoldCase cannot fold keeps its own text. The pairs are stable-sorted by bytewise key comparison
// and added back in that order, so "english" and "English" keep their relative order.
void TXLgHeaderList::SortByName() {
  if (Count() < 2) return;
  std::vector<std::pair<std::string, TXLgHeader*>> keyed;
  while (Count() > 0) {
    TXLgHeader* header = Extract(0);
    keyed.emplace_back(platform::FoldCase(header->Name()).value_or(header->Name()), header);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, header] : keyed) Add(header);
}

// ---- Filer groups ----

TXLgFilerGroup::TXLgFilerGroup() {
  SetName(kLanguagePackName);
  SetItemKind(4);
}

// When loading, Words is emptied first so the index entry "Words" fills a clean stream. If the
// pack has no such entry, the words stay empty; an object that is not a TXLgProject registers
// nothing.
void TXLgFilerGroup::RegisterObjectTargets() {
  auto* project = dynamic_cast<TXLgProject*>(Obj());
  if (project == nullptr) return;
  project->Words().Clear();
  if (TXDataIndexItem* entry = DataIndex().DataIndex().Find("Words")) {
    entry->SetActive(true);
    entry->SetTarget(static_cast<XStream*>(&project->Words()));
  }
}

void TXLgFilerGroup::RegisterObjectData() {
  auto* project = dynamic_cast<TXLgProject*>(Obj());
  if (project == nullptr) return;
  // When saving, the project's Words stream is registered as the entry "Words".
  DataIndex().DataIndex().Add("Words", "", static_cast<XStream*>(&project->Words()));
}

TXLgsFilerGroup::TXLgsFilerGroup() { SetName("Languages"); }

// ---- TXLgFiler ----

TXLgFiler::TXLgFiler() {
  // The classes are registered before the identity is set, so the documents a pack holds can be
  // created. RegisterLangClasses runs its body only once.
  RegisterLangClasses();
  SetIdentity(kLanguagePackKind, 0, 0, 0, 0, kLanguagePackName);
}

// The base Prepare runs first; only then are AppID and AppVer taken from the object, and the one
// group is added for the mode.
void TXLgFiler::Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) {
  TXRStreamFiler::Prepare(obj, mode, options);
  if (mode == kModeProject) {
    if (auto* project = dynamic_cast<TXLgProject*>(obj)) {
      Identity().AppID = project->AppID();
      Identity().AppVer = project->AppVer();
      AddGroup<TXLgFilerGroup>(kLanguagePackName, project, FilerItemsOf(project->Items()));
    }
  } else if (mode == kModeHeader) {
    if (auto* header = dynamic_cast<TXLgHeader*>(obj)) {
      Identity().AppID = header->AppID();
      Identity().AppVer = header->AppVer();
      TXLgFilerGroup* group = AddGroup<TXLgFilerGroup>(kLanguagePackName, header);
      // Excluding object data is what keeps the Words stream unread in header mode.
      group->LoadOptions().Exclude(kLoadObjectData);
    }
  }
}

// ---- Loading and saving ----

namespace {

// Loads into a fresh object of `header`'s class and assigns it on success, keeping FileName and Source.
template <class Load>
bool LoadInto(TXLgHeader& header, Load&& load) {
  // The fresh object has header's class, so a project loads in project mode with its words and
  // items, and a plain header loads in header mode.
  auto* project = dynamic_cast<TXLgProject*>(&header);
  XOwned<TXLgHeader> loaded(project != nullptr ? XCreate<TXLgProject>() : XCreate<TXLgHeader>());
  loaded->SetAppID(header.AppID());
  loaded->SetAppVer(header.AppVer());
  const std::int32_t mode = project != nullptr ? TXLgFiler::kModeProject : TXLgFiler::kModeHeader;
  // On failure, XOwned frees the fresh object and header is untouched.
  if (!load(*loaded, mode)) return false;
  const std::string file_name = header.FileName();
  XStream* const source = header.Source();
  header.Assign(loaded.get());
  header.SetFileName(file_name);
  header.SetSource(source);
  // Rewinding lets readers of Words start at its first byte.
  if (project != nullptr) project->Words().SetPosition(0);
  return true;
}

}  // namespace

bool LoadLanguagePack(TXLgHeader& header, XStream& stream) {
  return LoadInto(header, [&stream](TXLgHeader& target, std::int32_t mode) {
    return LoadObjectFromStream(stream, &NewFiler<TXLgFiler>, &target, false, nullptr, {}, mode);
  });
}

bool LoadLanguagePackFile(TXLgHeader& header, const std::string& file_name) {
  return LoadInto(header, [&file_name](TXLgHeader& target, std::int32_t mode) {
    return LoadObjectFromFile(file_name, &NewFiler<TXLgFiler>, &target, false, nullptr, {}, mode);
  });
}

bool SaveLanguagePack(TXLgProject& project, XStream& stream) {
  XOwned<TXLgFiler> filer(XCreate<TXLgFiler>());
  filer->Prepare(&project, TXLgFiler::kModeProject, {});
  // The three steps run in order and stop at the first false, so AfterSave is skipped when saving
  // fails.
  return filer->BeforeSave() && filer->SaveToStream(stream) && filer->AfterSave();
}

void RegisterLangClasses() {
  // With call_once, concurrent or repeated calls register each class only once.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterFilerClasses();
    XRegisterClass<TXLgHeader>();
    XRegisterClass<TXLgProject>();
    XRegisterClass<TXBI>();
    XRegisterClass<TXLg>();
  });
}

}  // namespace kestrom
