// The core catalogue of aspects: application, system, request, action, change, operation and progress events.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/notification.h"

namespace kestrom {

// Action codes carried by request and action aspects.
enum XActionCode : std::int32_t {
  kActionClose = -21,
  kActionMove = -22,
  kActionSize = -23,
  kActionMaximize = -24,
  kActionMinimize = -25,
  kActionCancel = -30,
  kActionPrevious = -31,
  kActionNext = -32,
};

// The inter-application request asked this application to end.
class TXAppTerminateAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXAppTerminateAspect, TXCustomAspect)
};

// The application is ending; sent once, when the main form has agreed to close.
class TXAppTerminatedAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXAppTerminatedAspect, TXCustomAspect)
};

// The inter-application request asked this application to come to the front; Value is the request's lParam.
class TXAppCustomActivateAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXAppCustomActivateAspect, TXCustomAspect)
  explicit TXAppCustomActivateAspect(std::int32_t value) : Value(value) {}
  std::int32_t Value;
};

// The inter-application request asked this application to open something; Value is the request's lParam.
class TXAppOpenAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXAppOpenAspect, TXCustomAspect)
  explicit TXAppOpenAspect(std::int32_t value) : Value(value) {}
  std::int32_t Value;
};

// Base of system events.
class TXSystemAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXSystemAspect, TXCustomAspect)
};

// The system time changed.
class TXSystemTimeChangedAspect : public TXSystemAspect {
 public:
  KX_CLASS(TXSystemTimeChangedAspect, TXSystemAspect)
};

// A question asked before an action: any observer may Refuse it, and the requester then does not act.
// Refused only ever goes from false to true.
class TXRequestActionAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXRequestActionAspect, TXCustomAspect)
  TXRequestActionAspect(std::int32_t action, std::int32_t param) : Action(action), Param(param) {}

  void Refuse() { refused_ = true; }
  bool Refused() const { return refused_; }

  const std::int32_t Action;
  const std::int32_t Param;

 private:
  bool refused_ = false;
};

class TXRequestActionCancelAspect : public TXRequestActionAspect {
 public:
  KX_CLASS(TXRequestActionCancelAspect, TXRequestActionAspect)
  explicit TXRequestActionCancelAspect(std::int32_t param = 0) : TXRequestActionAspect(kActionCancel, param) {}
};

// An action that has been decided or done.
class TXActionAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXActionAspect, TXCustomAspect)
  explicit TXActionAspect(std::int32_t action, std::int32_t param = 0) : Action(action), Param(param) {}

  const std::int32_t Action;
  const std::int32_t Param;
};

class TXActionCancelAspect : public TXActionAspect {
 public:
  KX_CLASS(TXActionCancelAspect, TXActionAspect)
  explicit TXActionCancelAspect(std::int32_t param = 0) : TXActionAspect(kActionCancel, param) {}
};

class TXActionPreviousAspect : public TXActionAspect {
 public:
  KX_CLASS(TXActionPreviousAspect, TXActionAspect)
  TXActionPreviousAspect() : TXActionAspect(kActionPrevious, 0) {}
};

class TXActionNextAspect : public TXActionAspect {
 public:
  KX_CLASS(TXActionNextAspect, TXActionAspect)
  TXActionNextAspect() : TXActionAspect(kActionNext, 0) {}
};

// Base of state-change events.
class TXChangedAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXChangedAspect, TXCustomAspect)
};

class TXSizeChangedAspect : public TXChangedAspect {
 public:
  KX_CLASS(TXSizeChangedAspect, TXChangedAspect)
};

class TXMovingAspect : public TXChangedAspect {
 public:
  KX_CLASS(TXMovingAspect, TXChangedAspect)
};

class TXMovedAspect : public TXChangedAspect {
 public:
  KX_CLASS(TXMovedAspect, TXChangedAspect)
};

class TXShownAspect : public TXChangedAspect {
 public:
  KX_CLASS(TXShownAspect, TXChangedAspect)
};

class TXHiddenAspect : public TXChangedAspect {
 public:
  KX_CLASS(TXHiddenAspect, TXChangedAspect)
};

class TXFocusChangedAspect : public TXChangedAspect {
 public:
  KX_CLASS(TXFocusChangedAspect, TXChangedAspect)
};

// Data of type T changed; Data points at the changed object (not owned).
template <class T>
class TXDataChangedAspect : public TXChangedAspect {
 public:
  KX_CLASS_NAMED(TXDataChangedAspect, TXChangedAspect, "TXDataChangedAspect")
  explicit TXDataChangedAspect(T* data) : Data(data) {}
  T* Data;
};

// Base of operation events.
class TXOperationAspect : public TXCustomAspect {
 public:
  KX_CLASS(TXOperationAspect, TXCustomAspect)
};

// An operation ended: Text names it, Error tells how (Code 0: success).
class TXCustomOperationTerminatedAspect : public TXOperationAspect {
 public:
  KX_CLASS(TXCustomOperationTerminatedAspect, TXOperationAspect)
  TXCustomOperationTerminatedAspect(std::string text, const TXErrorData& error) : Text(std::move(text)), Error(error) {}

  std::string Text;
  TXErrorData Error;
};

class TXOperationTerminatedAspect : public TXCustomOperationTerminatedAspect {
 public:
  KX_CLASS(TXOperationTerminatedAspect, TXCustomOperationTerminatedAspect)
  using TXCustomOperationTerminatedAspect::TXCustomOperationTerminatedAspect;
};

// Base of progress events.
class TXProgressAspect : public TXOperationAspect {
 public:
  KX_CLASS(TXProgressAspect, TXOperationAspect)
};

// A progress position changed.
class TXProgressChangedAspect : public TXProgressAspect {
 public:
  KX_CLASS(TXProgressChangedAspect, TXProgressAspect)
  explicit TXProgressChangedAspect(std::int32_t position) : Position(position) {}
  std::int32_t Position;
};

}  // namespace kestrom
