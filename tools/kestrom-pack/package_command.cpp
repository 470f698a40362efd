// kestrom-pack build and show: package scripts to install packages and back, through the model's reflection.
#include "package_command.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>

#include "core/collection.h"
#include "core/date_time.h"
#include "core/error.h"
#include "install/model/custom_item.h"
#include "install/model/design_object.h"
#include "install/model/file_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/model_classes.h"
#include "object_script.h"
#include "package_lint.h"
#include "persistence/deflate_ahead.h"
#include "persistence/filer.h"
#include "platform/file_stream.h"
#include "platform/file_version.h"

namespace kestrom::pack {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The stream object that a "Source" key fills: a file item's Data, or the design's top image itself.
TXStreamObject* SourceTarget(RootObject& object) {
  // A file item's "Source" fills its Data stream; any other object is used only when it is itself
  // a TXImageObject. Every other object gives null, and the caller then reports the "Source" key
  // as not handled.
  if (auto* file = dynamic_cast<TXUIFileItem*>(&object)) return &file->Data();
  return dynamic_cast<TXImageObject*>(&object);
}

// Loads `source` (relative paths: from the script's folder) into `target`: its bytes and size, and, unless the
// script set them, its time stamp and version (from the file's PE or ELF version information).
void LoadSource(TXStreamObject& target, const std::string& source, const fs::path& script_folder,
                const std::string& script_name, const std::string& path) {
  // An absolute name is kept as given; a relative one joins the script's folder, so "bin/app" next
  // to a script in "pkg" reads "pkg/bin/app".
  const fs::path file = fs::path(source).is_absolute() ? fs::path(source) : script_folder / source;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw EScriptError(script_name + ": " + path + ": cannot read the source file " + file.string());
  // The whole file is read into memory before the target is touched, so a file that cannot be
  // opened throws and leaves the target's earlier data unchanged.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // Clearing first means the stream holds only this file's bytes, not earlier data followed by
  // them. Rewinding to 0 lets later readers start at the first byte.
  target.DataStream().Clear();
  target.DataStream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  target.DataStream().SetPosition(0);
  target.SetSize(static_cast<std::int64_t>(bytes.size()));
  // The file name, time stamp and version are filled only when still empty or zero, so values
  // already set on the target are kept.
  if (target.FileName().empty()) target.SetFileName(file.filename().string());
  if (target.TimeStamp() == 0) {
    std::error_code error;
    // This overload reports failure through `error` instead of throwing, so an unreadable write
    // time just leaves the stamp at zero.
    const auto written = fs::last_write_time(file, error);
    if (!error) {
      // The file clock is converted to the system clock, then cast to the system clock's duration,
      // which LocalDateTime takes.
      const auto system = std::chrono::file_clock::to_sys(written);
      target.SetTimeStamp(LocalDateTime(std::chrono::time_point_cast<std::chrono::system_clock::duration>(system)));
    }
  }
  if (target.Version().empty()) {
    // A version equal to a default-built TNxVersion counts as no version information, and the
    // target's version stays empty.
    const TNxVersion version = GetFileVersion(file.string());
    if (!(version == TNxVersion{})) target.SetVersion(version.ToString());
  }
}

// The package's (or log's) item list, which the documents store apart from the published properties, as the
// script key "Items": an array of objects, each naming its item class under "class".
bool ReadItems(TXCustomUI& ui, const Json& value, const XScriptHooks& hooks, const std::string& script_name,
               const std::string& path) {
  // The item list is cleared before reading, so the script's array replaces the whole list rather
  // than adding to it.
  if (!value.is_array()) throw EScriptError(script_name + ": " + path + ": expected an array of items");
  ui.Items().Clear();
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::string item_path = path + "[" + std::to_string(i) + "]";
    const Json& entry = value[i];
    if (!entry.is_object() || !entry.contains("class") || !entry["class"].is_string()) {
      throw EScriptError(script_name + ": " + item_path + ": expected an object with a \"class\" key");
    }
    const std::string class_name = entry["class"].get<std::string>();
    // An unknown class name and a registered class that is not an install item both fail the cast
    // and reach the error. The created object has no owner yet, so it is freed before throwing.
    RootObject* created = XClassRegistry::Create(class_name);
    auto* item = dynamic_cast<TXUICustomItem*>(created);
    if (item == nullptr) {
      XFree(created);
      throw EScriptError(script_name + ": " + item_path + ".class: \"" + class_name +
                         "\" is not an install item class");
    }
    // The item joins the list before its keys are read, so an error in one of them leaves a
    // half-set item in the list.
    ui.Items().Add(item);
    // The same hooks are passed down, so an item's own "Source" key reaches LoadSource. Its errors
    // name paths such as "Items[3].FileName".
    ScriptToObject(entry, *item, script_name, hooks, item_path);
  }
  // Answering true tells ScriptToObject that the "Items" key was handled.
  return true;
}

// Each entry gets "class" first. The item's own keys are then merged after it, so "class" leads
// every entry in the ordered JSON.
void WriteItems(TXCustomUI& ui, Json& out, const XScriptHooks& hooks) {
  Json items = Json::array();
  for (std::int32_t i = 0; i < ui.Items().Count(); ++i) {
    TXUICustomItem* item = ui.Items()[i];
    Json entry = Json::object();
    entry["class"] = item->ClassName();
    entry.update(ObjectToScript(*item, hooks, "Items[" + std::to_string(i) + "]"));
    items.push_back(entry);
  }
  out["Items"] = items;
}

// The bytes the install filer stores as zlib streams, in the order it writes them: the top image, then each
// file item's data.
std::vector<std::span<const std::uint8_t>> DeflatedBytesInWriteOrder(TXInstall& package) {
  // The top image is always first, even when empty. Only file items follow; other items carry no
  // data and are skipped. This order must match the filer's writes.
  std::vector<std::span<const std::uint8_t>> items;
  items.emplace_back(package.Design().TopImage().DataStream().Bytes());
  for (std::int32_t i = 0; i < package.Items().Count(); ++i) {
    if (auto* file = dynamic_cast<TXUIFileItem*>(package.Items()[i])) {
      items.emplace_back(file->Data().DataStream().Bytes());
    }
  }
  return items;
}

// The threads that deflate a package's items: KESTROM_PACK_THREADS when it is a number from 1 to 256, else one
// per processor. The package is the same byte for byte whatever the number.
unsigned DeflateThreads() {
  // For example, "8" gives 8 threads. "0", "300", "8x" and an empty value all fall back to
  // DefaultThreads(); the check on `end` rejects trailing text.
  const char* text = std::getenv("KESTROM_PACK_THREADS");
  if (text != nullptr && *text != '\0') {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end == '\0' && value >= 1 && value <= 256) return static_cast<unsigned>(value);
  }
  return XDeflateAhead::DefaultThreads();
}

}  // namespace

XOwned<TXInstall> ReadPackageScript(const std::string& script_path) {
  // Class registration must come first so that the "class" names in the script can be created.
  RegisterInstallModelClasses();
  std::ifstream in(script_path);
  if (!in) throw EScriptError(script_path + ": cannot be read");
  Json script;
  try {
    // Parse errors become EScriptError naming the script. Any other exception passes through
    // unchanged.
    script = Json::parse(in);
  } catch (const Json::parse_error& error) {
    throw EScriptError(script_path + ": not valid JSON: " + error.what());
  }
  // For a bare "pkg.json" the parent path is empty, so relative sources resolve from the current
  // directory.
  const fs::path folder = fs::path(script_path).parent_path();
  XScriptHooks hooks;
  // The hooks are captured by reference, so ReadItems hands each item this same lambda. An "Items"
  // key on an object that is not a TXCustomUI falls through and is answered false.
  hooks.ReadExtra = [&](RootObject& object, const std::string& key, const Json& value, const std::string& path) {
    if (key == "Items") {
      if (auto* ui = dynamic_cast<TXCustomUI*>(&object)) return ReadItems(*ui, value, hooks, script_path, path);
    }
    TXStreamObject* target = key == "Source" ? SourceTarget(object) : nullptr;
    if (target == nullptr) return false;
    if (!value.is_string()) throw EScriptError(script_path + ": " + path + ": expected a file name");
    LoadSource(*target, value.get<std::string>(), folder, script_path, path);
    return true;
  };
  // The package is owned here, so it is released if ScriptToObject throws.
  XOwned<TXInstall> package(XCreate<TXInstall>());
  ScriptToObject(script, *package, script_path, hooks);
  return package;
}

int BuildPackage(const std::string& script_path, const std::string& out_path, bool strict) {
  try {
    XOwned<TXInstall> package = ReadPackageScript(script_path);
    // Every finding is printed before the strict check, so without `strict` warnings never stop
    // the build.
    const std::vector<XPackageFinding> findings = LintPackage(*package);
    for (const XPackageFinding& finding : findings) {
      std::cerr << "kestrom-pack: " << script_path << ": " << finding.KeyPath << (strict ? ": error: " : ": warning: ")
                << finding.Text << "\n";
    }
    // For example, `strict` with one finding prints "(1 problem above)" and returns 1 before
    // anything is written.
    if (strict && !findings.empty()) {
      std::cerr << "kestrom-pack: " << script_path << ": --strict: no package written (" << findings.size()
                << (findings.size() == 1 ? " problem" : " problems") << " above)\n";
      return 1;
    }
    // The items are deflated on every processor ahead of the filer, which writes them in order.
    XDeflateAhead ahead(DeflatedBytesInWriteOrder(*package), TXCompressionLevel::clDefault, DeflateThreads());
    // This is declared before the save, so it stays in scope for the whole of SaveObjectToFile.
    const XScopedDeflateAhead use_ahead(ahead);
    if (!SaveObjectToFile(out_path, &NewFiler<TXInstallFiler>, package.get())) {
      // The code and text come from the thread's error data, which the failed save set.
      std::cerr << "kestrom-pack: " << out_path << ": cannot write the package (error " << ThreadErrorData().Code
                << ": " << ThreadErrorData().Text << ")\n";
      return 1;
    }
    return 0;
  } catch (const EScriptError& error) {
    std::cerr << "kestrom-pack: " << error.what() << "\n";
    return 1;
  }
}

int ShowPackage(const std::string& package_path, const std::string& extract_folder) {
  RegisterInstallModelClasses();
  XOwned<TXInstall> package(XCreate<TXInstall>());
  // A package that fails to load is reported by error code only; no script is printed.
  if (!LoadPackageFile(package_path, *package)) {
    std::cerr << "kestrom-pack: " << package_path << ": not a package that loads (error " << ThreadErrorData().Code
              << ")\n";
    return 1;
  }
  // The counter prefixes each extracted file, so two items named "app" become "1-app" and "2-app"
  // instead of overwriting each other.
  int extracted = 0;
  std::string failure;
  XScriptHooks hooks;
  // Capturing the hooks by reference lets WriteItems pass this same lambda to every item. An
  // object's Items are written before its Source key.
  hooks.WriteExtra = [&](RootObject& object, Json& out, const std::string&) {
    if (auto* ui = dynamic_cast<TXCustomUI*>(&object)) WriteItems(*ui, out, hooks);
    TXStreamObject* data = SourceTarget(object);
    // Objects with no stream, or with empty data, get neither a "Source" key nor a file.
    if (data == nullptr || data->IsEmpty()) return;
    std::error_code error;
    // A folder that cannot be created is not reported here; it surfaces when writing the file
    // fails.
    fs::create_directories(extract_folder, error);
    // Only the last part of the stored name is used, so "dir/app.exe" as the third file becomes
    // "3-app.exe". A missing name becomes "3-data".
    const std::string base = data->FileName().empty() ? "data" : fs::path(data->FileName()).filename().string();
    const fs::path file = fs::path(extract_folder) / (std::to_string(++extracted) + "-" + base);
    // File data stays in the package until here: it is inflated and checked piece by piece into the file.
    std::string reason;
    try {
      const auto write_data = [data](const XContentsWriter& write) {
        data->ReadData([&write](const std::uint8_t* piece, std::size_t size) { write(piece, size); });
      };
      // Extraction goes on after a failure, and only the latest failure is kept. The "Source" key
      // is set even for a file that failed.
      if (!ReplaceFileContentsFrom(file.string(), write_data, &reason)) failure = reason;
    } catch (const std::exception& damage) {
      failure = file.string() + ": " + damage.what();
    }
    out["Source"] = file.string();
  };
  const Json script = ObjectToScript(*package, hooks);
  // When any extraction failed, no script is printed and the status is 1.
  if (!failure.empty()) {
    std::cerr << "kestrom-pack: " << failure << "\n";
    return 1;
  }
  // Invalid UTF-8 in a stored string is replaced instead of making dump throw.
  std::cout << script.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  return 0;
}

namespace {

// This builds the Value column's text. `sample` is consulted only for object properties, to name
// their class.
std::string KindText(const XPropertyInfo& info, RootObject* sample) {
  switch (info.Kind) {
    case XPropertyKind::kInteger: return "integer";
    case XPropertyKind::kInt64: return "64-bit integer";
    case XPropertyKind::kEnumeration:
      if (info.Enum == &BooleanEnumType()) return "true / false";
      return "one of " + [&] {
        std::string names;
        for (const std::string& value : info.Enum->Values) names += (names.empty() ? "" : ", ") + value;
        return names;
      }();
    case XPropertyKind::kFloat: return "number";
    case XPropertyKind::kString: return "string";
    case XPropertyKind::kSet: return "array of " + info.Enum->Name + " names";
    case XPropertyKind::kStrings: return "array of strings";
    case XPropertyKind::kObject:
    case XPropertyKind::kInterface: {
      RootObject* value = sample != nullptr ? info.GetObject(*sample) : nullptr;
      if (auto* collection = dynamic_cast<Collection*>(value)) {
        // An item is added only to learn the collection's item class name; it is freed right away.
        // The sample itself belongs to PrintClass.
        CollectionItem* item = collection->AddItem();
        const std::string item_class = item->ClassName();
        XFree(item);
        return "array of " + item_class;
      }
      // Without a sample, or with a null property value, only "object" is printed.
      return value != nullptr ? std::string("object (") + value->ClassName() + ")" : "object";
    }
    case XPropertyKind::kObjectList: return "array of objects with \"class\"";
  }
  // A kind not listed above gets an empty Value cell.
  return "";
}

std::string DefaultText(const XPropertyInfo& info) {
  switch (info.Kind) {
    case XPropertyKind::kInteger:
    // Integers with no declared default show "0".
    case XPropertyKind::kInt64: return info.Default ? std::to_string(*info.Default) : "0";
    case XPropertyKind::kEnumeration:
      if (!info.Default) return "(first value)";
      // For example, a Boolean with Default 1 shows "true", and one with 0 shows "false".
      if (info.Enum == &BooleanEnumType()) return *info.Default != 0 ? "true" : "false";
      return info.Enum->NameOf(*info.Default);
    case XPropertyKind::kFloat: return "0";
    case XPropertyKind::kString: return "\"\"";
    case XPropertyKind::kSet:
    case XPropertyKind::kStrings: return "[]";
    // Objects, collections and lists show an empty Default cell.
    default: return "";
  }
}

void PrintClass(const char* name) {
  // An unknown name still gets its heading, followed by "No properties of its own."
  const XClassInfo* cls = XClassRegistry::FindClass(name);
  const XClassProperties* properties = cls != nullptr ? XClassRegistry::PropertiesOf(cls) : nullptr;
  std::cout << "### " << name << "\n\n";
  if (cls != nullptr && cls->Parent() != nullptr) std::cout << "Derives from " << cls->Parent()->Name() << ".\n\n";
  if (properties == nullptr || properties->All().empty()) {
    std::cout << "No properties of its own.\n\n";
    return;
  }
  std::cout << "| Key | Value | Default |\n|---|---|---|\n";
  RootObject* sample = XClassRegistry::Create(name);
  for (const XPropertyInfo* info : properties->All()) {
    // A property whose Stored test fails on a freshly created sample is left out of the table.
    // When no sample could be made, every property is listed.
    if (info->Stored && sample != nullptr && !info->Stored(*sample)) continue;
    std::cout << "| `" << info->Name << "` | " << KindText(*info, sample) << " | " << DefaultText(*info) << " |\n";
  }
  // The sample lives only for the table, so it is freed once all rows are printed.
  XFree(sample);
  std::cout << "\n";
}

}  // namespace

int PrintScriptReference() {
  RegisterInstallModelClasses();
  // The package and its top-level parts come first, then the item classes.
  for (const char* name : {"TXInstall", "TXUIDesignObject", "TXImageObject", "TXUIAppItem"}) PrintClass(name);
  // The items, in the order of the class tree; packed by hand, as clang-format 14 gives each its own line.
  // clang-format off
  constexpr const char* kItemClasses[] = {
      "TXUICustomItem", "TXUITextItem", "TXUIComponentItem", "TXUIFolderItem", "TXUIDelFolderItem",
      "TXUICustomFileItem", "TXUIFileItem", "TXUITextFileItem", "TXUICopyFileItem", "TXUIDelFileItem",
      "TXUICustomFilesItem", "TXUICopyFilesItem", "TXUIDelFilesItem", "TXUIRenameFileItem", "TXUIRenameFilesItem",
      "TXUICustomGroupItem", "TXUIGroupItem", "TXUIDelGroupItem", "TXUIIconItem", "TXUIDelIconItem",
      "TXUICustomXIniItem", "TXUIXIniItem", "TXUIDelXIniItem", "TXUICustomRegItem", "TXUIRegKeyItem",
      "TXUIDelRegKeyItem", "TXUICustomRegValItem", "TXUIRegValItem", "TXUIDelRegValItem", "TXUIExecuteItem",
      "TXUISysParametersItem", "TXUISysProfilesItem", "TXUIMessageItem", "TXUICustomSearchVersionItem",
      "TXUIFolderSearchVersionItem", "TXUIRegSearchVersionItem"};
  // clang-format on
  for (const char* name : kItemClasses) PrintClass(name);
  // Printing the reference has no failure path, so it always answers 0.
  return 0;
}

}  // namespace kestrom::pack
