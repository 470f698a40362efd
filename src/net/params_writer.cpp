// The standard parameter groups, the form-field writers and the query writer.
#include "net/params_writer.h"

#include <cstdint>

#include "lang/lg.h"
#include "platform/display.h"
#include "platform/locale.h"

namespace kestrom {

namespace {

// The word of a language pack that holds the language's ISO code.
constexpr std::uint32_t kWordLanguageIso = 2;

// "<ISO 639>-<ISO 3166>" of a language id; the parts the table does not know are empty.
std::string IsoNameOf(std::uint32_t lg_id) {
  const XLanguageInfo* info = FindLanguage(lg_id);
  if (info == nullptr) return "-";
  return std::string(info->Iso639) + "-" + std::string(info->Iso3166);
}

// The first decimal of width / height: the integer part of ((width / height) - floor(width / height)) * 10,
// computed exactly in integers. Both sides must be positive.
int FirstDecimalOfAspectRatio(XDisplaySize size) {
  const std::int64_t width = size.Width;
  const std::int64_t height = size.Height;
  return static_cast<int>((width % height) * 10 / height);
}

}  // namespace

XRef<IXHTTPParamsWriter> TXCustomHTTPParamsWriter::AddLocale() {
  const std::uint32_t user_lg_id = UserDefaultLanguageId();
  Add("lg", LgIDHex());
  Add("lgiso", GlobalLg().GetText(kWordLanguageIso));
  Add("loc", LgIDToHex(user_lg_id));
  Add("locp", LgIDToHex(user_lg_id & 0xFFu));
  Add("lociso", IsoNameOf(user_lg_id));
  return Self();
}

XRef<IXHTTPParamsWriter> TXCustomHTTPParamsWriter::AddScreen() {
  const XDisplaySize size = PrimaryDisplaySize();
  if (size.Width <= 0 || size.Height <= 0) return Self();
  Add("scr", std::to_string(size.Width) + "x" + std::to_string(size.Height));
  Add("scrr", std::to_string(FirstDecimalOfAspectRatio(size)));
  return Self();
}

XRef<IXHTTPParamsWriter> TXCustomHTTPParamsWriter::AddVersion() { return Add("version", version_); }

XRef<IXHTTPParamsWriter> TXCustomHTTPParamsWriter::AddLocaleAndScreen() {
  AddLocale();
  return AddScreen();
}

XRef<IXHTTPParamsWriter> TXCustomHTTPParamsWriter::AddApplication(const std::string& app, const std::string& release,
                                                                  const std::string& cgi) {
  Add("app", app);
  Add("release", release);
  Add("cgi", cgi);
  return AddLocale();
}

XRef<IXHTTPParamsWriter> TXPostParamsStringsWriter::Add(const std::string& name, const std::string& value) {
  lines_->push_back(name + "=" + value);
  return Self();
}

std::string TXPostParamsStringsWriter::GetParams() {
  std::string text;
  for (std::size_t i = 0; i < lines_->size(); ++i) {
    if (i > 0) text += '\n';
    text += (*lines_)[i];
  }
  return text;
}

TXPostParamsWriter::TXPostParamsWriter() : TXPostParamsStringsWriter(own_lines_) {}

TXPostParamsWriter::TXPostParamsWriter(const std::string& first_line) : TXPostParamsStringsWriter(own_lines_) {
  own_lines_.push_back(first_line);
}

XRef<IXHTTPParamsWriter> TXGetParamsWriter::Add(const std::string& name, const std::string& value) {
  if (!query_.empty()) query_ += '&';
  query_ += name;
  query_ += '=';
  query_ += value;
  return Self();
}

}  // namespace kestrom
