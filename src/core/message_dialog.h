// The message dialog contract: every question and message the program puts to the user, and its answer.
#pragma once

#include <memory>
#include <string>

namespace kestrom {

// The button rows (command frames) a message dialog can show. Buttons, left to right, with their result tags:
//   kCmdOK                     OK 1
//   kCmdClose                  Close 1
//   kCmdOKCancel               OK 1, Cancel 2 (Esc)
//   kCmdYesNo                  Yes 6, No 7 (Esc)
//   kCmdStopContinue           Stop 6, Continue 7 (Esc)
//   kCmdResumeExitSetup        Resume 1, Exit Setup 2 (no Esc)
//   kCmdRenameOverwriteCancel  Rename 1, Overwrite 4, Cancel 2 (Esc)
enum class XCommandFrame {
  kCmdOK,
  kCmdClose,
  kCmdOKCancel,
  kCmdYesNo,
  kCmdStopContinue,
  kCmdResumeExitSetup,
  kCmdRenameOverwriteCancel,
};

// Modal results used as button tags.
inline constexpr int kMrNone = 0;
inline constexpr int kMrOk = 1;
inline constexpr int kMrCancel = 2;
inline constexpr int kMrRetry = 4;  // the Overwrite button
inline constexpr int kMrYes = 6;
inline constexpr int kMrNo = 7;

// Icon ids of the dialog. Any other value names no built-in icon.
inline constexpr int kIconNone = 0;
inline constexpr int kIconApplication = 0x7F00;
inline constexpr int kIconError = 32513;
inline constexpr int kIconQuestion = 32514;
inline constexpr int kIconWarning = 32515;
inline constexpr int kIconInformation = 32516;

// One message dialog: the text (may span lines), the caption (empty: the application title), the icon (an id
// above, or, when IconImage is not empty, the name of an image of the skin's images box), the button row and
// the tag of the default button.
struct XMessageDialogRequest {
  std::string Text;
  std::string Caption;
  int Icon = kIconNone;
  std::string IconImage;
  XCommandFrame Frame = XCommandFrame::kCmdOK;
  int DefaultResult = kMrOk;
};

// The one place that shows dialogs: the window's modal dialog, a terminal prompt, or a test's script. Its
// operations are called on the main thread only (ShowMessageDialog and InputQuery below take care of that).
class IXMessageDialogs {
 public:
  virtual ~IXMessageDialogs() = default;
  // Shows the dialog modally and answers the tag of the button chosen, never below 0.
  virtual int ShowMessage(const XMessageDialogRequest& request) = 0;
  // Asks for one line of text, `value` holding the initial text; true when the user confirmed, and then
  // `value` holds the entered text. On false `value` is unspecified.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
};

// Installs the process-wide dialog service (null: none). Set at start-up before any worker asks.
void SetMessageDialogs(std::shared_ptr<IXMessageDialogs> dialogs);
std::shared_ptr<IXMessageDialogs> MessageDialogs();

// Shows a message through the installed service and answers the chosen tag (never below 0); the event log
// (core/event_log.h) gets the message and the answer. Callable from any
// thread: from a thread other than the main thread the dialog is shown by the main thread (whose message
// loop must be running) while the caller waits. Without a service the answer is `request.DefaultResult`.
int ShowMessageDialog(const XMessageDialogRequest& request);
int ShowMessageDialog(const std::string& text, const std::string& caption, int icon, XCommandFrame frame,
                      int default_result);
// The English caption of the button that `result` stands for in `frame` ("Overwrite"), or "result N" for a tag
// the frame does not have. For logs. Any thread.
std::string CommandResultName(XCommandFrame frame, int result);

// The text input of the service, with the same threading as ShowMessageDialog. Without a service: false.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

}  // namespace kestrom
