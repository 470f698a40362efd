// A message dialog service on a terminal: prompts on a text stream, or fixed answers for unattended runs.
#pragma once

#include <iosfwd>
#include <mutex>
#include <string>

#include "core/message_dialog.h"

namespace kestrom {

// How an unattended run answers a message: with its default button, except that the same question (caption and
// text) asked again right after gets the frame's Esc button when that differs from the default, because
// answering the default once more would only ask it again (an application that stays open after it was asked
// to close). Thread-safety: one object per dialog service, used under that service's lock.
class XUnattendedAnswers {
 public:
  // The result for `request`; `repeated` tells whether it is the Esc answer to a repeated question.
  int Answer(const XMessageDialogRequest& request, bool& repeated);

 private:
  std::string last_question_;
};

// Shows each message as text on `out` with its buttons numbered, and reads the choice from `in`: a button's
// number, its caption (or the start of it, ignoring letter case), or an empty line for the default button. End of
// input answers the Esc button, or the default when the frame has none. Unattended, every message is printed and
// answered as XUnattendedAnswers says; text input is refused.
//
//   SetMessageDialogs(std::make_shared<TXConsoleDialogs>(std::cin, std::cerr, /*unattended=*/false));
//
// Thread-safety: ShowMessageDialog calls it on the main thread; the streams are used under one lock anyway.
class TXConsoleDialogs : public IXMessageDialogs {
 public:
  TXConsoleDialogs(std::istream& in, std::ostream& out, bool unattended);

  int ShowMessage(const XMessageDialogRequest& request) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;

 private:
  std::mutex lock_;  // guards the streams
  std::istream& in_;
  std::ostream& out_;
  bool unattended_;
  XUnattendedAnswers answers_;
};

}  // namespace kestrom
