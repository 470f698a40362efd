// Constructors of the wizard's header and control aspects.
#include "wizard/wizard_aspects.h"

#include <utility>

namespace kestrom {

// The fields are const, so the texts and flag stay exactly as passed for every observer of this
// notification.
TXWizardHeaderChangedAspect::TXWizardHeaderChangedAspect(std::string title, std::string subtitle, bool flag)
    : Title(std::move(title)), Subtitle(std::move(subtitle)), Flag(flag) {}

TXWizardControlChangedAspect::TXWizardControlChangedAspect(std::string name, std::string caption, bool visible,
                                                           bool enabled)
    : Name(std::move(name)), Caption(std::move(caption)), Visible(visible), Enabled(enabled) {}

// Each button constructor fills in its fixed Name from the name constants, so callers pass only
// the caption and state. A host matching Name sees "Prev" here.
TXWizardPreviousButtonChangedAspect::TXWizardPreviousButtonChangedAspect(std::string caption, bool visible,
                                                                         bool enabled)
    : TXWizardButtonChangedAspect(std::string(kWizardPreviousButtonName), std::move(caption), visible, enabled) {}

// The same as the Back button, with the Name "Next".
TXWizardNextButtonChangedAspect::TXWizardNextButtonChangedAspect(std::string caption, bool visible, bool enabled)
    : TXWizardButtonChangedAspect(std::string(kWizardNextButtonName), std::move(caption), visible, enabled) {}

// The same again, with the Name "Cancel"; observers can also tell these apart by class alone.
TXWizardCancelButtonChangedAspect::TXWizardCancelButtonChangedAspect(std::string caption, bool visible, bool enabled)
    : TXWizardButtonChangedAspect(std::string(kWizardCancelButtonName), std::move(caption), visible, enabled) {}

}  // namespace kestrom
