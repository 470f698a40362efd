// The work of the execute item (run a program to its end) and of the system-parameter item.
#include <string>

#include "install/model/system_items.h"
#include "install/run/system_work_internal.h"
#include "platform/process.h"
#include "platform/system_parameters.h"

namespace kestrom::internal {
namespace {

// Runs the program and waits until it ends, the worker's messages flowing meanwhile (windows it owns stay
// served). Succeeds when the program started, whatever its exit status.
bool RunProgram(TXUIExecuteItem& item, XOwned<TXUICustomItem>& undo_item) {
  const TStartProcessResult result =
      StartProcess(item.FileName, item.Parameters, item.WorkingFolder, item.RunMinimized, /*wait_for_input_idle=*/false,
                   /*wait_for_exit=*/true);
  return item.CompleteExecute(result.Started, undo_item);
}

// Asks for the change. Setting the wallpaper always passes an empty text, updates the user profile and
// announces the change; other actions pass no data and the flags the item's Options name. Always succeeds.
bool ChangeSystemParameter(TXUISysParametersItem& item, XOwned<TXUICustomItem>& undo_item) {
  if (item.Action == SPI_SETDESKWALLPAPER) {
    const std::string no_wallpaper;
    SystemParametersInfo(item.Action, item.uiParam, &no_wallpaper, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
  } else {
    SystemParametersInfo(item.Action, item.uiParam, nullptr, static_cast<std::uint32_t>(item.Options));
  }
  return item.CompleteExecute(true, undo_item);
}

}  // namespace

void RegisterProcessItemWork() {
  RegisterWorkFor<TXUIExecuteItem, RunProgram>();
  RegisterWorkFor<TXUISysParametersItem, ChangeSystemParameter>();
}

}  // namespace kestrom::internal
