// The wizard's aspects: page changes, header and control settings for the host window, and dialog data requests.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/aspects.h"

namespace kestrom {

// ---- Page changes ----------------------------------------------------------------------------------------------

// Base of the page-changed aspects: observers that do not care about the page id type register for this class.
class TXWizardPageChangedAspect : public TXChangedAspect {
 public:
  KX_CLASS(TXWizardPageChangedAspect, TXChangedAspect)
};

// The page gear moved to PageID. One class per page id type; it descends from TXWizardPageChangedAspect.
template <class TPageID>
class TXWizardPageChangedAspectOf : public TXWizardPageChangedAspect {
 public:
  KX_CLASS_NAMED(TXWizardPageChangedAspectOf, TXWizardPageChangedAspect, "TXWizardPageChangedAspectOf")
  explicit TXWizardPageChangedAspectOf(TPageID page_id) : PageID(page_id) {}

  const TPageID PageID;
};

// ---- Header and control settings ------------------------------------------------------------------------------

// Show the header area.
class TXWizardHeaderShowAspect : public TXChangedAspect {
 public:
  KX_CLASS(TXWizardHeaderShowAspect, TXChangedAspect)
};

// Hide the header area.
class TXWizardHeaderHideAspect : public TXChangedAspect {
 public:
  KX_CLASS(TXWizardHeaderHideAspect, TXChangedAspect)
};

// New header texts. Flag is a presentation hint of the page (the installing page sets it); the host decides
// what it means.
class TXWizardHeaderChangedAspect : public TXChangedAspect {
 public:
  KX_CLASS(TXWizardHeaderChangedAspect, TXChangedAspect)
  TXWizardHeaderChangedAspect(std::string title, std::string subtitle, bool flag);

  const std::string Title;
  const std::string Subtitle;
  const bool Flag;
};

// Change the host window's control called Name: its caption, visibility and enabled state. Hosts match Name
// exactly (letter case counts) and ignore names they do not know.
class TXWizardControlChangedAspect : public TXChangedAspect {
 public:
  KX_CLASS(TXWizardControlChangedAspect, TXChangedAspect)
  TXWizardControlChangedAspect(std::string name, std::string caption, bool visible, bool enabled);

  const std::string Name;
  const std::string Caption;
  const bool Visible;
  const bool Enabled;
};

// The names the button aspects carry.
inline constexpr std::string_view kWizardPreviousButtonName = "Prev";
inline constexpr std::string_view kWizardNextButtonName = "Next";
inline constexpr std::string_view kWizardCancelButtonName = "Cancel";

// Base of the three button aspects: a control change whose class, not only its Name, names the button.
class TXWizardButtonChangedAspect : public TXWizardControlChangedAspect {
 public:
  KX_CLASS(TXWizardButtonChangedAspect, TXWizardControlChangedAspect)

 protected:
  TXWizardButtonChangedAspect(std::string name, std::string caption, bool visible, bool enabled)
      : TXWizardControlChangedAspect(std::move(name), std::move(caption), visible, enabled) {}
};

// Change the Back button (Name "Prev").
class TXWizardPreviousButtonChangedAspect : public TXWizardButtonChangedAspect {
 public:
  KX_CLASS(TXWizardPreviousButtonChangedAspect, TXWizardButtonChangedAspect)
  TXWizardPreviousButtonChangedAspect(std::string caption, bool visible, bool enabled);
};

// Change the Next button (Name "Next").
class TXWizardNextButtonChangedAspect : public TXWizardButtonChangedAspect {
 public:
  KX_CLASS(TXWizardNextButtonChangedAspect, TXWizardButtonChangedAspect)
  TXWizardNextButtonChangedAspect(std::string caption, bool visible, bool enabled);
};

// Change the Cancel button (Name "Cancel").
class TXWizardCancelButtonChangedAspect : public TXWizardButtonChangedAspect {
 public:
  KX_CLASS(TXWizardCancelButtonChangedAspect, TXWizardButtonChangedAspect)
  TXWizardCancelButtonChangedAspect(std::string caption, bool visible, bool enabled);
};

// ---- Dialog data ---------------------------------------------------------------------------------------------
// Views fill themselves from the model on an init aspect and store what the user entered on an update aspect.
// The page-level classes descend from the whole-dialog ones, so an observer of the whole-dialog class also
// receives the page-level notifications.

// Fill the whole dialog from the model.
class TXDialogInitDataAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXDialogInitDataAspect, TXCustomAspect)
};

// Fill this page from the model (sent to a page's view when the page is entered).
class TXDialogInitPageDataAspect : public TXDialogInitDataAspect {
 public:
  KX_CLASS(TXDialogInitPageDataAspect, TXDialogInitDataAspect)
};

// Store the whole dialog into the model.
class TXDialogUpdateDataAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXDialogUpdateDataAspect, TXCustomAspect)
};

// Store this page into the model (sent to a page's view when the page is left).
class TXDialogUpdatePageDataAspect : public TXDialogUpdateDataAspect {
 public:
  KX_CLASS(TXDialogUpdatePageDataAspect, TXDialogUpdateDataAspect)
};

}  // namespace kestrom
