// The language-change notification: (procedure, component) handlers that re-read their texts, and suspension.
#pragma once

namespace kestrom {

// A language handler: called with the component it was registered for, it sets that component's texts from
// the current language (GlobalLg().GetText).
using XLanguageProcedure = void (*)(void* component);

// Appends (procedure, component) to the global handler list and calls the procedure at once, unless
// notification is suspended. Every window, frame and command control that shows texts registers one when it
// is created and unregisters it when it is destroyed:
//
//   RegisterLanguageMethod<&TXCmdFrame::SetCaptions>(this);     // in the constructor
//   UnregisterLanguageMethod<&TXCmdFrame::SetCaptions>(this);   // in the destructor
//
// Thread-safety (all functions here): main thread only.
void RegisterLanguageHandler(XLanguageProcedure procedure, void* component);
// Removes the first pair equal to (procedure, component); nothing when there is none. A handler may be removed
// while a notification round runs (also by itself): it is not called afterwards in that round.
void UnregisterLanguageHandler(XLanguageProcedure procedure, void* component);
// Calls every registered procedure in registration order, unless notification is suspended. Handlers
// registered during the round are not called by it (registration called them already). An exception from a
// procedure stops the round and propagates.
void NotifyLanguageChange();
// Suspends notification: NotifyLanguageChange and registration call nothing until it resumes.
void SuspendLanguageNotification();
// Resumes notification and, with `notify`, notifies.
void ResumeLanguageNotification(bool notify);
// Whether notification is suspended.
bool LanguageNotificationSuspended();
// The number of registered handlers (for tests and diagnostics).
int LanguageHandlerCount();

namespace internal {
template <auto Method, class C>
void CallLanguageMethod(void* component) {
  (static_cast<C*>(component)->*Method)();
}
}  // namespace internal

// A member function `void C::Method()` as a language handler of `component`.
template <auto Method, class C>
void RegisterLanguageMethod(C* component) {
  RegisterLanguageHandler(&internal::CallLanguageMethod<Method, C>, component);
}
template <auto Method, class C>
void UnregisterLanguageMethod(C* component) {
  UnregisterLanguageHandler(&internal::CallLanguageMethod<Method, C>, component);
}

}  // namespace kestrom
