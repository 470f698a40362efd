// kestrom-pack lang build and lang show: words files to language packs and back.
#include "lang_command.h"

#include <iostream>
#include <memory>
#include <vector>

#include "core/error.h"
#include "lang/lg_pack.h"
#include "lang/pack_source.h"
#include "persistence/error_codes.h"
#include "persistence/filer_codes.h"
#include "persistence/qstream.h"
#include "platform/file_stream.h"

namespace kestrom::pack_tool {
namespace {

// The exit statuses match those in lang_command.h. Run falls back to kExitUsage when neither build
// nor show was parsed.
constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;

// This text is set as the footer of the lang group's help in the constructor. It describes both
// the input that Build parses and the output that Show prints, so the two stay interchangeable.
constexpr const char* kLangFooter = R"(A words file has one entry per line, NAME = TEXT: "@Name", "@LgID", "@Iso",
"@AppID", "@AppVer" (needed) and "@EnglishName", "@Revision", "@Author", "@Contact",
"@Comments", "@Data" set the pack's header; any other NAME is a word of the program
(src/lang/word_ids.h) or a key of 8 hexadecimal digits. Lines starting with "#" are
comments. Escapes in texts: \n line break, \t tab, \s blank, \\ backslash, \xHH byte.
"lang show" prints a pack in this form, so its output builds the same pack again.)";

// The whole file, or nothing with the reason in `error`.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error) {
  // Deny-write sharing keeps other writers out while the bytes are read. A null stream returns
  // nothing, leaving in `error` what Open reported through the pointer.
  std::unique_ptr<XFileStream> file = XFileStream::Open(path, XFileMode::kOpenRead, XFileShare::kDenyWrite, &error);
  if (file == nullptr) return std::nullopt;
  const std::int64_t size = file->Size();
  // The 64 MiB cap (67,108,864 bytes) is checked before the buffer is allocated, so an oversized
  // file is refused with its path instead of being read into memory.
  if (size > 64 * 1024 * 1024) {
    error = path + ": larger than 64 MiB";
    return std::nullopt;
  }
  // The string is sized first and filled in place. A zero-byte file skips the read and returns an
  // empty string, which still goes on to the caller.
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0) file->ReadBuffer(bytes.data(), size);
  return bytes;
}

// Turns the thread's recorded error code into words for messages about language packs. Any other
// code is printed as its number, e.g. 99 gives "error 99".
std::string Describe(std::int32_t code) {
  switch (code) {
    case kErrorCrcMismatch: return "not a language pack for this application (wrong magic, CRC or identity)";
    case kErrorVersion: return "the format version or the pack's identity does not match";
    case kErrorRead: return "the pack could not be read";
    case kErrorWrite: return "the pack could not be written";
    case kErrorScanFault: return "the record chain is damaged";
    case kErrorNoEndRecord: return "the pack ends without an end record (it may be cut short)";
    case kErrorFileOpen: return "the file could not be opened";
    case kErrorFileMissing: return "the file does not exist";
    default: return "error " + std::to_string(code);
  }
}

}  // namespace

// require_subcommand(1) on the group makes "kestrom-pack lang" alone a parse error, which the
// callers turn into exit status 2.
LangCommand::LangCommand(CLI::App& app) {
  lang_ = app.add_subcommand("lang", "build language packs from words files and show what a pack holds");
  lang_->require_subcommand(1);
  lang_->footer(kLangFooter);

  build_ = lang_->add_subcommand("build", "build a language pack (.xlg) from a words file");
  // Build's WORDS and show's PACK both bind input_, and both define --app-id and --app-ver on the
  // same fields. Only one subcommand parses per run, so the shared fields never conflict.
  build_->add_option("WORDS", input_, "the words file (UTF-8)")->required();
  build_->add_option("-o,--output", output_, "the pack to write (replaced as a whole)")->required();
  build_->add_option("--name", name_, "the language's name in that language (@Name)");
  // Each of these options is a std::optional, so Build can tell "not given" from a given value and
  // leave the words file's header untouched when absent.
  build_->add_option("--lgid", lg_id_, "the language id, 9 English, 1050 Croatian (@LgID)");
  build_->add_option("--iso", iso_, "the ISO 639 code, word key 2 (@Iso)");
  build_->add_option("--english-name", english_name_, "the language's English name, word key 3 (@EnglishName)");
  build_->add_option("--app-id", app_id_, "the application the pack is for (@AppID)");
  build_->add_option("--app-ver", app_ver_, "the application version the pack is for (@AppVer)");
  build_->add_option("--revision", revision_, "@Revision");
  build_->add_option("--author", author_, "@Author");
  build_->add_option("--contact", contact_, "@Contact");
  build_->add_option("--comments", comments_, "@Comments");
  // With this flag Build skips CheckProgramWords, but parse and completion problems still stop it.
  build_->add_flag("--no-check", no_check_,
                   "build even when words of the program are missing or take other arguments than the program "
                   "inserts");

  show_ = lang_->add_subcommand("show", "print a pack's header and every word, decoded, as a words file");
  show_->add_option("PACK", input_, "the language pack")->required();
  show_->add_option("--app-id", app_id_, "the application id to load it for (default: its file record's)");
  show_->add_option("--app-ver", app_ver_, "the application version to load it for (default: its file record's)");
}

// True once the group itself was chosen; which subcommand ran is decided in Run.
bool LangCommand::Parsed() const { return lang_->parsed(); }

int LangCommand::Run() const {
  if (build_->parsed()) return Build();
  if (show_->parsed()) return Show();
  return kExitUsage;
}

// The steps run in order: read, parse, override the header from options, complete, check, build
// the project, save it to memory, and replace the output. Any problem returns before the output
// file is touched.
int LangCommand::Build() const {
  std::string error;
  const std::optional<std::string> text = ReadWholeFile(input_, error);
  if (!text) {
    std::cerr << "kestrom-pack: " << error << "\n";
    return kExitFault;
  }
  XLanguagePackSource source;
  std::vector<std::string> problems;
  // Parse problems are only collected here. Together with completion and check problems, every
  // fault in the file is reported in one run.
  ParseLanguagePackSource(*text, source, problems);
  // Options given on the command line replace the words file's entries: e.g. "--lgid 1050"
  // overrides an "@LgID = 9" line. An absent option leaves the file's value.
  const auto set = [](auto& field, const auto& option) {
    if (option) field = *option;
  };
  set(source.Name, name_);
  set(source.LgID, lg_id_);
  set(source.Iso, iso_);
  set(source.EnglishName, english_name_);
  set(source.AppID, app_id_);
  set(source.AppVer, app_ver_);
  set(source.Revision, revision_);
  set(source.Author, author_);
  set(source.Contact, contact_);
  set(source.Comments, comments_);
  // Completion runs after the overrides, so it sees the final header values, including fields
  // given only as options.
  for (std::string& problem : CompleteLanguagePackSource(source)) problems.push_back(std::move(problem));
  if (!no_check_) {
    for (std::string& problem : CheckProgramWords(source)) problems.push_back(std::move(problem));
  }
  // Each problem is printed prefixed with the words file's path, one per line, and no pack is
  // written.
  if (!problems.empty()) {
    for (const std::string& problem : problems) std::cerr << input_ << ": " << problem << "\n";
    return kExitFault;
  }

  XOwned<TXLgProject> project(XCreate<TXLgProject>());
  BuildLanguageProject(source, *project);
  XMemoryStream pack;
  // The pack is saved into memory first. On failure the reason is taken from the thread's error
  // record.
  if (!SaveLanguagePack(*project, pack)) {
    std::cerr << "kestrom-pack: " << output_ << ": " << Describe(ThreadErrorData().Code) << "\n";
    return kExitFault;
  }
  // The output is replaced as a whole, only after the complete pack exists in memory.
  if (!ReplaceFileContents(output_, pack.Bytes().data(), pack.Bytes().size(), &error)) {
    std::cerr << "kestrom-pack: " << error << "\n";
    return kExitFault;
  }
  return kExitOk;
}

int LangCommand::Show() const {
  std::string error;
  const std::optional<std::string> bytes = ReadWholeFile(input_, error);
  if (!bytes) {
    std::cerr << "kestrom-pack: " << error << "\n";
    return kExitFault;
  }
  // One memory stream serves twice: first to read the container's file record, then to load the
  // pack.
  XMemoryStream stream(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));

  // A pack loads only for the application it names; unless told otherwise, load it for that one.
  std::uint32_t app_id = 0;
  // The zeros remain when the container does not open, and are then used unless --app-id or
  // --app-ver is given.
  std::uint32_t app_ver = 0;
  {
    // The container is opened only to read AppID and AppVer from its file record. It is closed and
    // destroyed within this block, before LoadLanguagePack reads the same stream.
    XOwned<TXQStream> container(XCreate<TXQStream>());
    if (container->Open(ofReadable, &stream)) {
      app_id = container->FileInfo().AppID;
      app_ver = container->FileInfo().AppVer;
    }
    container->Close();
  }
  XOwned<TXLgProject> project(XCreate<TXLgProject>());
  // value_or lets a command-line id or version win over the one read from the file record.
  project->SetAppID(app_id_.value_or(app_id));
  project->SetAppVer(app_ver_.value_or(app_ver));
  if (!LoadLanguagePack(*project, stream)) {
    std::cerr << "kestrom-pack: " << input_ << ": " << Describe(ThreadErrorData().Code) << "\n";
    return kExitFault;
  }
  std::vector<std::string> notes;
  // Notes are printed after the words as "#" lines, so the output remains a words file that "lang
  // build" accepts.
  const XLanguagePackSource source = ReadLanguageProject(*project, notes);
  std::cout << WriteLanguagePackSource(source, "kestrom-pack lang show " + input_);
  for (const std::string& note : notes) std::cout << "# " << note << "\n";
  std::cout.flush();
  // The stream state is checked after the flush, so a failed write to standard output gives exit
  // status 1.
  return std::cout ? kExitOk : kExitFault;
}

}  // namespace kestrom::pack_tool
