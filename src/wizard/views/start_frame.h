// TXInstallStartFrm: the start page's view: the summary of the settings before installing.
#pragma once

#include <string>
#include <vector>

#include "wizard/install_frame.h"
#include "wizard/views/view_common.h"

namespace kestrom {

// One line of the start page's summary; bulleted lines form an indented list.
struct XSummaryLine {
  std::string Text;
  bool Bullet = false;
};

// The start page: three labels and the summary (SettingsRE), rebuilt every time the page is entered:
//
//   <destination folder label>:   InstallFolder,   " "      (when InstallFolder is set)
//   <menu folder label>:          GroupName,       " "      (when GroupName is set)
//   <selected components label>:
//     • each of the engine's SelectedTitles, or the engine's ServerTitle when there are none
//   " "
//   <desktop shortcut line>                                 (when the package offers the shortcut and it is
//                                                            chosen)
//
// The window shows the summary read-only in the system's message font.
// Published: ProcessInitPageDataNotification.
// Thread-safety: main thread only.
class TXInstallStartFrm : public TXCustomInstallFrame {
 public:
  KX_CLASS(TXInstallStartFrm, TXCustomInstallFrame)

  explicit TXInstallStartFrm(TXInstallWizardEngine* engine);

  std::string LogoImageName{kLogoImageName};
  std::string MainTitle;  // the page's title word; panel and title shadow in the engine's PanelColor
  std::string Label9;     // how to change the settings
  std::string Label5;     // how to begin installing
  std::string Label10;    // the summary's label, with ":"
  std::vector<XSummaryLine> SettingsRE;

  void ProcessInitPageDataNotification(IXNotification& notification) override;

 protected:
  void LanguageChanged() override;

 private:
  void BuildSummary();
};

}  // namespace kestrom
