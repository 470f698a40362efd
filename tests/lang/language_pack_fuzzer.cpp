// Fuzz target: arbitrary bytes as a language pack (loaded, every word looked up and formatted), as word table
// text, and as a words file (which must write back to the same source).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lang/lg.h"
#include "lang/lg_pack.h"
#include "lang/pack_source.h"
#include "lang/word_format.h"

namespace {

using namespace kestrom;

void LookUpEveryWord(const TXLg& lg) {
  static const std::vector<std::string> kArguments = {"/opt/Orvel Calendar/", "5.1.0.212", "12.3.2024"};
  lg.GetLgID();
  for (const XWordPair& pair : lg.Words().Pairs()) {
    const std::string text = lg.GetText(pair.Key);
    CountFormatArguments(text);
    FormatWord(text, kArguments);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // A pack, loaded the way the language manager loads one.
  XMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  XOwned<TXLgProject> project(XCreate<TXLgProject>());
  project->SetAppID(111);
  project->SetAppVer(510);
  if (LoadLanguagePack(*project, stream)) {
    XOwned<TXLg> lg(XCreate<TXLg>());
    lg->LoadWords(project->Words(), true);
    LookUpEveryWord(*lg);
    std::vector<std::string> notes;
    ReadLanguageProject(*project, notes);
  }

  // Word table text.
  XOwned<TXLg> lg(XCreate<TXLg>());
  XMemoryStream words(std::vector<std::uint8_t>(data, data + size));
  lg->LoadWords(words, true);
  LookUpEveryWord(*lg);

  // A words file: what parses writes back to the same source.
  XLanguagePackSource source;
  std::vector<std::string> errors;
  if (ParseLanguagePackSource(bytes, source, errors)) {
    const std::string written = WriteLanguagePackSource(source);
    XLanguagePackSource again;
    std::vector<std::string> again_errors;
    if (!ParseLanguagePackSource(written, again, again_errors) || again.Words != source.Words ||
        again.Name != source.Name || again.Comments != source.Comments) {
      std::abort();  // the writer and the parser disagree
    }
  }
  return 0;
}
