// kestrom-pack: the vendor's tool for record-stream containers (packages, language packs, uninstall logs).
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "install_command.h"
#include "lang_command.h"
#include "package_command.h"
#include "persistence/error_codes.h"
#include "persistence/qstream.h"
#include "platform/file_stream.h"
#include "trust_command.h"

namespace {

using kestrom::TXQStream;
using kestrom::TXRGroupObject;
using kestrom::TXRHeaderObject;
using kestrom::XCreate;
using kestrom::XOwned;

// main also returns kExitUsage when parsing succeeded but no subcommand's branch ran.
constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;

// Printed as the footer of the whole program's help. It documents the object that Dump builds, so
// it must follow any change to Dump's keys.
constexpr const char* kDumpFields = R"(dump prints one JSON object:
  file:      {version, kind, appId, appVer, value4, value5, name}
  groups:    [{id, name, position, dataCrc, storedSize, deleted, valid, placeholder,
               headers: [{position, groupId, kind, deleted, valid,
                          entries: [{crc, id, size}]}]}]
  endFound:  true when the chain ends with an end record
  damaged:   true when the scan stopped on a fault
  errorCode: the code the scan recorded (0 none, 41 bad magic or CRC, 42 version,
             44 read failure, 46 scan fault, 47 no end record)
Positions are offsets from the container's start (--base); a negative item id means the
item is stored as a zlib stream; names are shown as UTF-8 (other bytes replaced).)";

// Turns container error codes into words. Unknown codes are printed as numbers, e.g. 7 gives
// "error 7".
std::string Describe(std::int32_t code) {
  switch (code) {
    case kestrom::kErrorCrcCompute: return "a CRC-32 could not be computed (read fault)";
    case kestrom::kErrorCrcMismatch: return "a record magic or CRC-32 does not match";
    case kestrom::kErrorVersion: return "the format version or identity is not supported";
    case kestrom::kErrorRead: return "the file could not be read";
    case kestrom::kErrorWrite: return "the file could not be written";
    case kestrom::kErrorScanFault: return "the record chain is damaged";
    case kestrom::kErrorNoEndRecord: return "the chain ends without an end record (the file may be cut short)";
    default: return "error " + std::to_string(code);
  }
}

// Opens `path` for reading (with `strict`, a strict scan: the first fault fails it); the scan's outcome is left
// in the container and the thread's error record.
XOwned<TXQStream> OpenContainer(const std::string& path, std::int64_t base, bool& scanned, bool strict = false) {
  // Strictness is set before OpenFile because the scan happens while opening. The container is
  // returned even when the scan failed, so Dump can print what was read up to the fault.
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  pack->SetStrict(strict);
  scanned = pack->OpenFile(kestrom::ofReadable, path, false, nullptr, base);
  return pack;
}

// The recorded fault in words: what the code means and, when recorded, which record or item it is.
std::string DescribeRecorded() {
  // Takes the code and text left by the last failed call on this thread. An empty text gives the
  // code's description alone, with no trailing ": ".
  const kestrom::TXErrorData& error = kestrom::ThreadErrorData();
  return Describe(error.Code) + (error.Text.empty() ? std::string() : ": " + error.Text);
}

// Whether `path` holds, at `base`, no more than a file record and its reserved area: a container that was
// created and never written to, which has no chain and so no end record.
bool HoldsNoChain(const std::string& path, std::int64_t base) {
  // The error_code overload makes a missing or unreadable file give false here instead of
  // throwing.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // The byte count after the container's start is compared with the size of the file record area.
  // With base 0, a file of exactly kFirstEntryOffset bytes counts as holding no chain; one byte
  // more does not.
  return !error && static_cast<std::int64_t>(size) - base <= kestrom::kFirstEntryOffset;
}

// Names a group in messages as its id and quoted name.
std::string GroupLabel(const TXRGroupObject& group) {
  return "group " + std::to_string(group.Rec.Id) + " \"" + group.Name() + "\"";
}

// The code is captured right after the open, before later calls on this thread could change the
// error record.
int Dump(const std::string& path, std::int64_t base) {
  bool scanned = false;
  XOwned<TXQStream> pack = OpenContainer(path, base, scanned);
  const std::int32_t code = kestrom::ThreadErrorData().Code;
  nlohmann::ordered_json out;
  // The file record and whatever groups were read are printed even when the scan failed.
  const kestrom::TXRFileRec& info = pack->FileInfo();
  out["file"] = {{"version", info.Version},
                 {"kind", info.Kind},
                 {"appId", info.AppID},
                 {"appVer", info.AppVer},
                 {"value4", info.Value4},
                 {"value5", info.Value5},
                 {"name", kestrom::DecodeName(info.Name)}};
  nlohmann::ordered_json groups = nlohmann::ordered_json::array();
  // The JSON nests the same way the container is walked: groups hold headers, headers hold item
  // entries.
  for (const TXRGroupObject* group : pack->Groups()) {
    nlohmann::ordered_json headers = nlohmann::ordered_json::array();
    for (const TXRHeaderObject* header : group->Headers) {
      nlohmann::ordered_json entries = nlohmann::ordered_json::array();
      for (const kestrom::TXRResRec& entry : header->Entries) {
        entries.push_back({{"crc", entry.CRC}, {"id", entry.Id}, {"size", entry.Size}});
      }
      headers.push_back({{"position", header->Position},
                         {"groupId", header->Rec.GroupId},
                         {"kind", header->Rec.Kind},
                         {"deleted", header->Rec.Deleted != 0},
                         {"valid", header->Valid},
                         {"entries", entries}});
    }
    groups.push_back({{"id", group->Rec.Id},
                      {"name", group->Name()},
                      {"position", group->Position},
                      {"dataCrc", group->Rec.DataCRC},
                      {"storedSize", group->Rec.StoredSize},
                      {"deleted", group->Rec.Deleted != 0},
                      {"valid", group->Valid},
                      {"placeholder", group->IsPlaceholder()},
                      {"headers", headers}});
  }
  out["groups"] = groups;
  out["endFound"] = pack->EndFound();
  // A failed open also counts as damaged, even when the container's own flag is not set.
  out["damaged"] = pack->Damaged() || !scanned;
  out["errorCode"] = code;
  // Indent of 2 spaces, ensure_ascii off, and the replace handler: invalid UTF-8 in names becomes
  // U+FFFD instead of making dump throw.
  std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  // The JSON is printed either way; the exit status alone tells a failed scan.
  return scanned ? kExitOk : kExitFault;
}

// HEADER and ITEM are zero-based. The range messages print the element count and the requested
// index plus one.
int Cat(const std::string& path, const std::string& group_name, int header_index, int item_index, std::int64_t base) {
  bool scanned = false;
  XOwned<TXQStream> pack = OpenContainer(path, base, scanned);
  if (!scanned) {
    std::cerr << "kestrom-pack: " << path << ": " << Describe(kestrom::ThreadErrorData().Code) << "\n";
    return kExitFault;
  }
  // The group is looked up by its exact name, case-sensitive as the cat help states.
  TXRGroupObject* group = pack->SelectGroup(group_name);
  if (group == nullptr) {
    std::cerr << "kestrom-pack: " << path << ": no group named \"" << group_name << "\"\n";
    return kExitFault;
  }
  // For example, a group with 2 headers asked for HEADER 5 fails with "has 2 headers, not 6". A
  // negative index is refused by the same test.
  if (header_index < 0 || header_index >= group->Headers.Count()) {
    std::cerr << "kestrom-pack: " << GroupLabel(*group) << " has " << group->Headers.Count() << " headers, not "
              << header_index + 1 << "\n";
    return kExitFault;
  }
  TXRHeaderObject& header = *group->Headers[header_index];
  if (item_index < 0 || item_index >= static_cast<int>(header.Entries.size())) {
    std::cerr << "kestrom-pack: header " << header_index << " of " << GroupLabel(*group) << " has "
              << header.Entries.size() << " items, not " << item_index + 1 << "\n";
    return kExitFault;
  }
  kestrom::XMemoryStream item;
  // Per cat's help, the item comes back inflated and CRC-checked. A failure reports the item,
  // header and group with the recorded code.
  if (!pack->ReadItemStream(header, item_index, nullptr, item)) {
    std::cerr << "kestrom-pack: item " << item_index << " of header " << header_index << " of " << GroupLabel(*group)
              << ": " << Describe(kestrom::ThreadErrorData().Code) << "\n";
    return kExitFault;
  }
  // The raw bytes go out through stdio, not std::cout. The flush result decides the exit status,
  // so a failed write to the pipe gives 1.
  std::fwrite(item.Bytes().data(), 1, item.Bytes().size(), stdout);
  return std::fflush(stdout) == 0 ? kExitOk : kExitFault;
}

// Verification stops at the first fault and reports it on standard output. A success line carries
// the counts of groups, headers and items read.
int Verify(const std::string& path, std::int64_t base) {
  bool scanned = false;
  // Strict: a record the lenient scan would pass over (a damaged or unknown one, a damaged table or group
  // data, a chain cut short) is the fault reported.
  XOwned<TXQStream> pack = OpenContainer(path, base, scanned, true);
  // Faults are printed on standard output, not standard error, so verify always answers with one
  // line there.
  const auto fault = [&path](const std::string& what) {
    std::cout << path << ": " << what << "\n";
    return kExitFault;
  };
  if (!scanned) {
    // A container that was created and never written has no end record, so the strict scan fails.
    // That case, and only that, is reported as an empty ok.
    const bool empty = kestrom::ThreadErrorData().Code == kestrom::kErrorNoEndRecord && HoldsNoChain(path, base);
    if (!empty) return fault(DescribeRecorded());
    std::cout << path << ": ok: 0 groups, 0 headers, 0 items\n";
    return kExitOk;
  }
  int headers = 0;
  int items = 0;
  for (TXRGroupObject* group : pack->Groups()) {
    // A group that fails its data check stops verification before any of its headers are counted.
    if (!group->Valid) return fault(GroupLabel(*group) + ": group data CRC mismatch or unreadable");
    for (int h = 0; h < group->Headers.Count(); ++h) {
      TXRHeaderObject& header = *group->Headers[h];
      const std::string label = "header " + std::to_string(h) + " of " + GroupLabel(*group);
      if (!header.Valid) return fault(label + ": entry table CRC mismatch or unreadable");
      ++headers;
      // Every item is fully read, so damaged compressed data is caught here even when the record
      // chain scanned cleanly.
      for (int i = 0; i < static_cast<int>(header.Entries.size()); ++i) {
        kestrom::XMemoryStream item;
        if (!pack->ReadItemStream(header, i, nullptr, item)) {
          const std::int32_t code = kestrom::ThreadErrorData().Code;
          return fault("item " + std::to_string(i) + " of " + label + ": " +
                       (code == kestrom::kErrorRead ? std::string("the item cannot be read or inflated (damaged)")
                                                    : Describe(code)));
        }
        ++items;
      }
    }
  }
  std::cout << path << ": ok: " << pack->Groups().Count() << " groups, " << headers << " headers, " << items
            << " items\n";
  return kExitOk;
}

// Per repack's help, CopyTo writes a packed copy into memory. A failed scan or copy returns before
// OUT is touched, and OUT is replaced as a whole only afterwards.
int Repack(const std::string& in, const std::string& out, std::int64_t base) {
  bool scanned = false;
  XOwned<TXQStream> pack = OpenContainer(in, base, scanned);
  if (!scanned) {
    std::cerr << "kestrom-pack: " << in << ": " << Describe(kestrom::ThreadErrorData().Code) << "\n";
    return kExitFault;
  }
  kestrom::XMemoryStream packed;
  if (!pack->CopyTo(packed)) {
    std::cerr << "kestrom-pack: " << in << ": " << Describe(kestrom::ThreadErrorData().Code) << "\n";
    return kExitFault;
  }
  std::string error;
  if (!kestrom::ReplaceFileContents(out, packed.Bytes().data(), packed.Bytes().size(), &error)) {
    std::cerr << "kestrom-pack: " << error << "\n";
    return kExitFault;
  }
  return kExitOk;
}

}  // namespace

// The container subcommands share `file` and `base` because at most one subcommand is parsed per
// run.
int main(int argc, char** argv) {
  CLI::App app("kestrom-pack: inspect, verify and repack record-stream containers");
  app.require_subcommand(1);
  app.footer(kDumpFields);

  std::string file;
  std::int64_t base = 0;
  // --base is registered on each container subcommand. NonNegativeNumber rejects a negative offset
  // at parse time, which gives exit status 2.
  const auto add_base = [&base](CLI::App* command) {
    command->add_option("--base", base, "offset of the container inside the file")->check(CLI::NonNegativeNumber);
  };

  CLI::App* dump = app.add_subcommand("dump", "print the container's records as JSON (fields below)");
  dump->add_option("FILE", file, "the container")->required();
  add_base(dump);

  std::string group;
  int header_index = 0;
  int item_index = 0;
  CLI::App* cat = app.add_subcommand("cat", "write one item's bytes (inflated, CRC-checked) to standard output");
  cat->add_option("FILE", file, "the container")->required();
  cat->add_option("GROUP", group, "the group's name (case-sensitive)")->required();
  cat->add_option("HEADER", header_index, "the header's index within the group, from 0")->required();
  cat->add_option("ITEM", item_index, "the item's index within the header, from 0")->required();
  add_base(cat);

  CLI::App* verify = app.add_subcommand("verify", "read every record and item; print the first fault");
  verify->add_option("FILE", file, "the container")->required();
  add_base(verify);

  std::string out;
  CLI::App* repack = app.add_subcommand("repack", "write a packed copy without deleted groups and headers");
  repack->add_option("IN", file, "the container")->required();
  repack->add_option("OUT", out, "the packed copy (replaced as a whole)")->required();
  add_base(repack);

  std::string script;
  std::string package_out;
  CLI::App* build = app.add_subcommand("build", "build an install package from a package script (JSON)");
  build->add_option("SCRIPT", script, "the package script (see docs/package-script.md)")->required();
  build->add_option("-o,--output", package_out, "the package to write (replaced as a whole)")->required();
  bool strict = false;
  build->add_flag("--strict", strict, "treat the package warnings as errors: no package is written");

  std::string package_in;
  std::string extract;
  CLI::App* show = app.add_subcommand("show", "print an install package as a package script");
  show->add_option("PACKAGE", package_in, "the package")->required();
  show->add_option("--extract", extract, "folder for the embedded files (default: PACKAGE.files)");

  CLI::App* reference =
      app.add_subcommand("script-reference", "print the package script keys of every class (Markdown)");

  kestrom::pack_tool::LangCommand lang(app);
  kestrom::pack_tool::InstallCommand install(app);
  kestrom::pack_tool::TrustCommands trust(app);

  // app.exit prints the help or the parse error. Help requests yield 0 and end with kExitOk; any
  // other parse error ends with kExitUsage.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? kExitOk : kExitUsage;
  }
  // Exceptions thrown by any subcommand, such as script errors, are printed with the program's
  // prefix and end with exit status 1.
  try {
    if (dump->parsed()) return Dump(file, base);
    if (cat->parsed()) return Cat(file, group, header_index, item_index, base);
    if (verify->parsed()) return Verify(file, base);
    if (repack->parsed()) return Repack(file, out, base);
    if (build->parsed()) return kestrom::pack::BuildPackage(script, package_out, strict);
    if (show->parsed())
      return kestrom::pack::ShowPackage(package_in, extract.empty() ? package_in + ".files" : extract);
    if (reference->parsed()) return kestrom::pack::PrintScriptReference();
    if (lang.Parsed()) return lang.Run();
    if (install.Parsed()) return install.Run();
    // An empty result from trust.Run means none of its commands was chosen, and control falls
    // through to kExitUsage.
    if (const std::optional<int> status = trust.Run()) return *status;
  } catch (const std::exception& error) {
    std::cerr << "kestrom-pack: " << error.what() << "\n";
    return kExitFault;
  }
  return kExitUsage;
}
