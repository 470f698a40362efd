// Request parameter writers: the fluent IXHTTPParamsWriter, a form writer over a string list and a query writer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/interface.h"
#include "core/managed_object.h"

namespace kestrom {

// A fluent writer of request parameters {6E066971-2DB9-417E-8103-C34F3C16B65D}. Every adding operation answers
// the writer itself, so that calls chain:
//
//   XRef<IXHTTPParamsWriter> writer = service->NewGetWriter();
//   writer->Add("app", "7")->AddLocaleAndScreen();
//   const std::string query = writer->GetParams();   // "app=7&lg=0009&lgiso=en&..."
//
// The standard groups add these parameters, in this order:
//   AddLocale       "lg"      the current language's id, 4 lower-case hexadecimal digits ("0009", "041a")
//                   "lgiso"   word 2 of the current language: its ISO code ("en", "hr")
//                   "loc"     the user's default language id, 4 lower-case hexadecimal digits
//                   "locp"    the low 8 bits of that id (its primary language), 4 lower-case hexadecimal digits
//                   "lociso"  that id's ISO 639 name, "-", its ISO 3166 name ("hr-HR")
//   AddScreen       "scr"     the primary display's "<width>x<height>" in decimal pixels
//                   "scrr"    the first decimal of width / height (1920x1080: 7); nothing at all is added
//                             while the display size is not known
//   AddVersion      "version" the application's own version text
//   AddApplication  "app", "release", "cgi" as given, then AddLocale
//
// Writers are reference-counted (with atomic arithmetic): hold one in an XRef before calling it, and it dies
// with its last reference. Thread-safety: one thread at a time; a reference may be handed to another thread.
// AddLocale (and so AddLocaleAndScreen and AddApplication) reads the global language, which only the main
// thread changes: call it on the main thread, or while no language is being activated.
class IXHTTPParamsWriter : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{6E066971-2DB9-417E-8103-C34F3C16B65D}");

  // Adds the parameter `name` with `value`, both as they stand.
  virtual XRef<IXHTTPParamsWriter> Add(const std::string& name, const std::string& value) = 0;
  virtual XRef<IXHTTPParamsWriter> AddLocale() = 0;
  virtual XRef<IXHTTPParamsWriter> AddScreen() = 0;
  virtual XRef<IXHTTPParamsWriter> AddVersion() = 0;
  // AddLocale, then AddScreen.
  virtual XRef<IXHTTPParamsWriter> AddLocaleAndScreen() = 0;
  virtual XRef<IXHTTPParamsWriter> AddApplication(const std::string& app, const std::string& release,
                                                  const std::string& cgi) = 0;
  // The parameters written so far, as text (what the text looks like depends on the writer).
  virtual std::string GetParams() = 0;

 protected:
  ~IXHTTPParamsWriter() override = default;
};

// The common writer: the standard groups, built on Add. Descendants supply Add and GetParams.
// `Version` is the text that AddVersion writes; the parameter service gives every writer it makes the
// application's version, a writer made otherwise has an empty one until SetVersion.
class TXCustomHTTPParamsWriter : public TXManagedObject, public virtual IXHTTPParamsWriter {
 public:
  KX_CLASS(TXCustomHTTPParamsWriter, TXManagedObject)

  XRef<IXHTTPParamsWriter> Add(const std::string& name, const std::string& value) override = 0;
  std::string GetParams() override = 0;

  XRef<IXHTTPParamsWriter> AddLocale() final;
  XRef<IXHTTPParamsWriter> AddScreen() final;
  XRef<IXHTTPParamsWriter> AddVersion() final;
  XRef<IXHTTPParamsWriter> AddLocaleAndScreen() final;
  XRef<IXHTTPParamsWriter> AddApplication(const std::string& app, const std::string& release,
                                          const std::string& cgi) final;

  const std::string& Version() const { return version_; }
  void SetVersion(std::string version) { version_ = std::move(version); }

 protected:
  TXCustomHTTPParamsWriter() : TXManagedObject(XCountingMode::kInterlocked) {}

  // This writer as a counted interface reference: what the adding operations answer.
  XRef<IXHTTPParamsWriter> Self() { return XRef<IXHTTPParamsWriter>(this); }

 private:
  std::string version_;
};

// Writes form fields into a string list that the caller owns, one line "name=value" per parameter, appended
// after the lines the list already holds. The list must outlive the writer; the writer never frees it.
// GetParams answers the list's lines joined by "\n".
class TXPostParamsStringsWriter : public TXCustomHTTPParamsWriter {
 public:
  KX_CLASS(TXPostParamsStringsWriter, TXCustomHTTPParamsWriter)

  explicit TXPostParamsStringsWriter(std::vector<std::string>& lines) : lines_(&lines) {}

  XRef<IXHTTPParamsWriter> Add(const std::string& name, const std::string& value) override;
  std::string GetParams() override;

  // The lines written into (the fields of a form post).
  const std::vector<std::string>& Lines() const { return *lines_; }

 private:
  std::vector<std::string>* lines_;  // not owned, never null
};

// A TXPostParamsStringsWriter over a string list of its own, freed with the writer.
class TXPostParamsWriter : public TXPostParamsStringsWriter {
 public:
  KX_CLASS(TXPostParamsWriter, TXPostParamsStringsWriter)

  // An empty list.
  TXPostParamsWriter();
  // A list that starts with the one line `first_line`.
  explicit TXPostParamsWriter(const std::string& first_line);

 private:
  // The base class keeps only the address of this list while it is being constructed.
  std::vector<std::string> own_lines_;
};

// Builds a query string: each Add appends "name=value", preceded by "&" unless the query is still empty.
// Names and values are not URL-encoded: the caller passes texts that are already fit for a URL.
// GetParams answers the query.
class TXGetParamsWriter : public TXCustomHTTPParamsWriter {
 public:
  KX_CLASS(TXGetParamsWriter, TXCustomHTTPParamsWriter)

  // An empty query.
  TXGetParamsWriter() = default;
  // A query that starts as `query` (taken as it stands).
  explicit TXGetParamsWriter(std::string query) : query_(std::move(query)) {}

  XRef<IXHTTPParamsWriter> Add(const std::string& name, const std::string& value) override;
  std::string GetParams() override { return query_; }

 private:
  std::string query_;
};

}  // namespace kestrom
