// TXConsoleDialogs: message dialogs and text input on a terminal.
#include "install/run/console_dialogs.h"

#include <istream>
#include <ostream>
#include <span>

#include "core/ascii_text.h"
#include "lang/command_frames.h"
#include "lang/lg.h"

namespace kestrom {
namespace {

std::string Trimmed(const std::string& text) { return std::string(TrimAsciiBlanks(text)); }

// The button caption as shown: the word, or the result number when the word is missing.
std::string ButtonCaption(const XCommandButton& button) {
  std::string caption = LgText(button.CaptionWord);
  return caption.empty() ? std::to_string(button.Result) : caption;
}

// The result chosen by `answer` among `buttons`, or -1 when it names none (or more than one).
int ChosenResult(const std::string& answer, std::span<const XCommandButton> buttons) {
  // A single digit picks a button by position. With 3 buttons, "2" gives buttons[1].Result.
  // Anything longer, such as "10", falls through to caption matching.
  if (answer.size() == 1 && answer[0] >= '1' && answer[0] < '1' + static_cast<int>(buttons.size())) {
    return buttons[answer[0] - '1'].Result;
  }
  int chosen = -1;
  for (const XCommandButton& button : buttons) {
    // Prefix match with letter case ignored. With captions "Cancel" and "Close", "c" matches both,
    // so the answer is ambiguous and gives -1, while "ca" gives Cancel.
    if (AsciiLowerCase(ButtonCaption(button)).rfind(AsciiLowerCase(answer), 0) == 0) {
      if (chosen != -1) return -1;
      chosen = button.Result;
    }
  }
  return chosen;
}

}  // namespace

int XUnattendedAnswers::Answer(const XMessageDialogRequest& request, bool& repeated) {
  // The repeat test keys on caption and text together, so the same text under a different caption
  // counts as a new question.
  const std::string question = request.Caption + '\n' + request.Text;
  const int cancel = CommandFrameCancelButton(request.Frame);
  const int escape = cancel >= 0 ? CommandFrameButtons(request.Frame)[static_cast<std::size_t>(cancel)].Result : -1;
  // last_question_ is overwritten on every call, so a third identical ask is also answered with
  // Esc. Example: default Retry=4 and Esc Cancel=2 give 4, then 2, then 2.
  repeated = question == last_question_ && escape >= 0 && escape != request.DefaultResult;
  last_question_ = question;
  return repeated ? escape : request.DefaultResult;
}

TXConsoleDialogs::TXConsoleDialogs(std::istream& in, std::ostream& out, bool unattended)
    : in_(in), out_(out), unattended_(unattended) {}

int TXConsoleDialogs::ShowMessage(const XMessageDialogRequest& request) {
  std::lock_guard lock(lock_);
  const std::span<const XCommandButton> buttons = CommandFrameButtons(request.Frame);
  const std::string& caption = request.Caption;  // empty: the program has no title of its own to show
  // The caption heading line is printed only when a caption is set.
  out_ << "\n" << (caption.empty() ? std::string() : "== " + caption + " ==\n") << request.Text << "\n";
  std::string choices;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // Builds one line such as "[1] Yes (default)  [2] No".
    choices += (i == 0 ? "" : "  ") + std::string("[") + std::to_string(i + 1) + "] " + ButtonCaption(buttons[i]);
    if (buttons[i].Result == request.DefaultResult) choices += " (default)";
  }
  // Unattended, the choices and the chosen result are printed, and `in_` is never read.
  if (unattended_) {
    bool repeated = false;
    const int answer = answers_.Answer(request, repeated);
    out_ << choices << "\n-> " << answer << (repeated ? " (asked again, unattended)\n" : " (default, unattended)\n");
    out_.flush();
    return answer;
  }
  for (;;) {
    out_ << choices << "\n> ";
    out_.flush();
    std::string line;
    if (!std::getline(in_, line)) {
      const int cancel = CommandFrameCancelButton(request.Frame);
      // End of input answers the Esc button's result, or the default when the frame has no cancel
      // button.
      return cancel >= 0 ? buttons[static_cast<std::size_t>(cancel)].Result : request.DefaultResult;
    }
    const std::string answer = Trimmed(line);
    if (answer.empty()) return request.DefaultResult;
    const int chosen = ChosenResult(answer, buttons);
    // Only a non-negative result is accepted. Anything else prints the hint and asks again.
    if (chosen >= 0) return chosen;
    out_ << "Please answer with one of the numbers or captions.\n";
  }
}

bool TXConsoleDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  std::lock_guard lock(lock_);
  // The current value is shown in brackets as the default answer.
  out_ << "\n" << (caption.empty() ? std::string() : "== " + caption + " ==\n") << prompt << " [" << value << "]";
  if (unattended_) {
    out_ << "\n-> refused (unattended)\n";
    out_.flush();
    return false;
  }
  out_ << "\n> ";
  out_.flush();
  std::string line;
  // End of input returns false and leaves `value` unchanged.
  if (!std::getline(in_, line)) return false;
  const std::string answer = Trimmed(line);
  // An empty line keeps the old value but still counts as confirmed.
  if (!answer.empty()) value = answer;
  return true;
}

}  // namespace kestrom
