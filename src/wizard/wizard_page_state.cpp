// The parts of the wizard page state that do not depend on its page id and control types.
#include "wizard/wizard_page_state.h"

#include <optional>

#include "lang/lg.h"
#include "lang/word_ids.h"

namespace kestrom {

// The caption is built on each call from the current language, so buttons shown after a language
// change get the new word.
std::string WizardBackCaption() { return "< " + LgText(kWordBackButton); }

std::string WizardNextCaption() { return LgText(kWordNextButton) + " >"; }

void RegisterPublishedDataHandlers(IXObservable& view_observable, IXObservable& page_observers) {
  auto* published = XSupports<IXPublishedHandlers>(view_observable.GetObject());
  // Without IXPublishedHandlers nothing is registered here, but the view's Relay registration made
  // by the caller stays in place.
  if (published == nullptr) return;

  struct Binding {
    std::string_view name;
    const XClassInfo* aspect_class;
  };
  const Binding bindings[] = {
      {kProcessInitDataNotification, TXDialogInitDataAspect::StaticClass()},
      {kProcessInitPageDataNotification, TXDialogInitPageDataAspect::StaticClass()},
      {kProcessUpdateDataNotification, TXDialogUpdateDataAspect::StaticClass()},
      {kProcessUpdatePageDataNotification, TXDialogUpdatePageDataAspect::StaticClass()},
  };
  for (const Binding& binding : bindings) {
    const std::optional<XHandler> handler = published->FindPublishedHandler(binding.name);
    // A handler that is found but has a null code pointer is skipped, just as if its name were not
    // published.
    if (handler.has_value() && handler->code != nullptr) page_observers.AddObserver(binding.aspect_class, *handler);
  }
}

}  // namespace kestrom
