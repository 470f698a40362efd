// The program's languages for tests that show captions: an application wizard with packs, English active.
#pragma once

#include <memory>
#include <vector>

#include "core/object.h"
#include "core/stream.h"
#include "lang/app_wizard.h"
#include "lang/lg.h"
#include "lang/packs/builtin_packs.h"

namespace kestrom::testing {

// An application wizard (id 111, version 510) holding the built-in English and Croatian packs, or the packs
// given, with the first one active. Select(1) switches to the second, which re-runs every language handler.
// The global language is emptied again when it goes. Main thread.
class TestLanguages {
 public:
  explicit TestLanguages(const std::vector<std::vector<std::uint8_t>>& packs = {}) {
    if (packs.empty()) {
      for (const XBuiltInPack& pack : BuiltInLanguagePacks()) {
        streams_.push_back(
            std::make_unique<XMemoryStream>(std::vector<std::uint8_t>(pack.Bytes.begin(), pack.Bytes.end())));
      }
    } else {
      for (const auto& pack : packs) streams_.push_back(std::make_unique<XMemoryStream>(pack));
    }
    wizard_->SetAppID(kBuiltInPackAppID);
    wizard_->SetAppVer(kBuiltInPackAppVer);
    for (const auto& stream : streams_) wizard_->AddLanguageStream(*stream);
    wizard_->SelectLanguage(0);
  }
  ~TestLanguages() {
    wizard_.reset();
    GlobalLg().Clear();
  }
  TestLanguages(const TestLanguages&) = delete;
  TestLanguages& operator=(const TestLanguages&) = delete;

  bool Select(std::int32_t index) { return wizard_->SelectLanguage(index); }
  TXAppWizard& Wizard() { return *wizard_; }

 private:
  std::vector<std::unique_ptr<XMemoryStream>> streams_;
  XOwned<TXAppWizard> wizard_{XCreate<TXAppWizard>()};
};

}  // namespace kestrom::testing
