// A message dialog service for tests: answers from a script and records every dialog it was asked to show.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/message_dialog.h"

namespace kestrom::testing {

// Answers dialogs in order from queued answers; when none is queued, a message gets its default result and an
// input query is refused. Records each request (and the thread that showed it) for the test to inspect.
//
//   auto dialogs = ScriptedDialogs::Install();  // replaces the process-wide service until destroyed
//   dialogs->QueueResult(kMrYes);
//
// Thread-safety: any thread; one lock guards the script and the records.
class ScriptedDialogs : public IXMessageDialogs {
 public:
  struct Input {
    bool Confirm = true;
    std::string Value;
  };
  struct Shown {
    XMessageDialogRequest Request;
    bool IsInput = false;      // an input query: Request.Caption and Request.Text hold caption and prompt
    std::string InitialValue;  // for an input query
    std::thread::id Thread;
  };

  // Installs a new script as the process-wide service; the returned holder uninstalls it when destroyed.
  static std::shared_ptr<ScriptedDialogs> Install() {
    auto dialogs = std::shared_ptr<ScriptedDialogs>(new ScriptedDialogs(), [](ScriptedDialogs* d) {
      if (MessageDialogs().get() == d) SetMessageDialogs(nullptr);
      delete d;
    });
    // The service holds a non-owning alias so that the test's holder decides the lifetime.
    SetMessageDialogs(std::shared_ptr<IXMessageDialogs>(dialogs.get(), [](IXMessageDialogs*) {}));
    return dialogs;
  }

  void QueueResult(int result) {
    std::lock_guard lock(lock_);
    results_.push_back(result);
  }
  void QueueInput(bool confirm, std::string value) {
    std::lock_guard lock(lock_);
    inputs_.push_back(Input{confirm, std::move(value)});
  }
  std::vector<Shown> Dialogs() const {
    std::lock_guard lock(lock_);
    return shown_;
  }
  std::size_t Count() const {
    std::lock_guard lock(lock_);
    return shown_.size();
  }

  int ShowMessage(const XMessageDialogRequest& request) override {
    std::lock_guard lock(lock_);
    shown_.push_back(Shown{request, false, {}, std::this_thread::get_id()});
    if (results_.empty()) return request.DefaultResult;
    int result = results_.front();
    results_.pop_front();
    return result;
  }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    std::lock_guard lock(lock_);
    XMessageDialogRequest request;
    request.Caption = caption;
    request.Text = prompt;
    shown_.push_back(Shown{request, true, value, std::this_thread::get_id()});
    if (inputs_.empty()) return false;
    Input input = inputs_.front();
    inputs_.pop_front();
    value = input.Value;
    return input.Confirm;
  }

 private:
  ScriptedDialogs() = default;

  mutable std::mutex lock_;
  std::deque<int> results_;
  std::deque<Input> inputs_;
  std::vector<Shown> shown_;
};

}  // namespace kestrom::testing
