// TXInstallComponentsFrm: the components page's view: the package's applications and components to tick.
#pragma once

#include <cstdint>
#include <string>

#include "wizard/install_frame.h"
#include "wizard/views/group_check_list.h"
#include "wizard/views/view_common.h"

namespace kestrom {

class TXUIAppItem;

// The components page. Filled once per run (FirstInit) from the package: one group row per application, in
// AppItems order, captioned with its Title, a blank and its title extension (TitleExtensionText), with
// "(required)" in the current language appended for a required application; under it one row per component of
// that application in the install language or in every language. Every row starts ticked; required rows stay
// ticked. Coming back with Back keeps the user's ticks; a new run (the engine's Reset) refills the list.
//
// Page update: the engine's SelectedTitles and the install state's SelectedComponents are rebuilt from the
// ticks: component 0, then for each ticked application its AppIdx and Title, followed by the Idx and Title of
// its ticked components. The components of an unticked application are left out whatever their ticks.
// Published: ProcessInitPageDataNotification, ProcessUpdatePageDataNotification.
// Thread-safety: main thread only.
class TXInstallComponentsFrm : public TXCustomInstallFrame {
 public:
  KX_CLASS(TXInstallComponentsFrm, TXCustomInstallFrame)

  explicit TXInstallComponentsFrm(TXInstallWizardEngine* engine);

  std::string LogoImageName{kLogoImageName};
  std::string MainTitle;  // the page's title word; drawn with a shadow in the engine's PanelColor
  TXGroupCheckList ComponentsList;

  // The user ticks or unticks a row; false, changing nothing, for a row that does not exist or a required row
  // that was to be unticked.
  bool SetApplicationChecked(std::int32_t group, bool checked);
  bool SetComponentChecked(std::int32_t group, std::int32_t item, bool checked);

  void ProcessInitPageDataNotification(IXNotification& notification) override;
  void ProcessUpdatePageDataNotification(IXNotification& notification) override;

  // The text of `application`'s TitleExtension for language `lg_id`: the first entry whose LgID is, in this
  // order of preference, `lg_id`, its primary language (the low 8 bits), the application's own LgID, 0 (every
  // language) or 9 (English); empty when there is none.
  static std::string TitleExtensionText(const TXUIAppItem& application, std::uint32_t lg_id);

 protected:
  void LanguageChanged() override;

 private:
  void FillList();
};

}  // namespace kestrom
