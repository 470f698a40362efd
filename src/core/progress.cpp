// Hierarchical per-mille progress: positions, child slices, finishing, and the manager's and owner's reports.
#include "core/progress.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "core/aspects.h"
#include "core/notification.h"
#include "core/observable.h"

namespace kestrom {

// C++ division truncates toward zero, so the quotient and remainder are first turned into floor
// form and the tie is then settled on a nonnegative remainder. For 7 / 2 the quotient is 3 and the
// remainder 1; twice the remainder equals 2 and 3 is odd, so the result is 4.
std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator) {
  assert(denominator > 0 && "RoundHalfEven needs a positive denominator");
  std::int64_t quotient = numerator / denominator;
  std::int64_t remainder = numerator % denominator;
  // For -1 / 2 the language gives quotient 0 and remainder -1; this makes them -1 and 1, and the
  // tie test then moves the odd -1 up to 0.
  if (remainder < 0) {  // floor division: 0 <= remainder < denominator
    quotient -= 1;
    remainder += denominator;
  }
  const std::int64_t twice = remainder * 2;
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) quotient += 1;
  return quotient;
}

template <class Node, class Owner>
XProgressNode<Node, Owner>::XProgressNode(Node* parent, Owner* owner, std::int32_t offset, std::int32_t span,
                                          std::uint32_t parent_target)
    : offset_(offset), span_(span), parent_target_(parent_target), parent_(parent), owner_(owner) {}

template <class Node, class Owner>
XProgressNode<Node, Owner>::~XProgressNode() = default;

template <class Node, class Owner>
std::int64_t XProgressNode<Node, Owner>::OverallPosition() const {
  // The product is taken in 64 bits: a span of 1000 times a position near the 32-bit limit fits.
  // max_ starts at 1000 and SetMax refuses 0, so the divisor stays positive. Example: Span 400,
  // Position 3, Max 8 gives Round(1200 / 8) = 150, plus Offset.
  return RoundHalfEven(static_cast<std::int64_t>(span_) * position_, max_) + offset_;
}

template <class Node, class Owner>
void XProgressNode<Node, Owner>::SetPosition(std::uint32_t position) {
  position_ = std::min(position, max_);
  owner_->ReportOverall(static_cast<std::int32_t>(OverallPosition()));
}

template <class Node, class Owner>
void XProgressNode<Node, Owner>::SetMax(std::uint32_t max) {
  // Refusing 0 keeps OverallPosition from dividing by zero.
  if (max != 0 && max != max_) max_ = max;
  position_ = std::min(position_, max_);
}

template <class Node, class Owner>
void XProgressNode<Node, Owner>::SetMaxClamp(std::uint32_t max) {
  if (max == 0) return;
  // Kept because SetMax has already lowered position_. Example: position 700, SetMaxClamp(500)
  // makes the position 500 inside SetMax, and 500 < 700 then reports it.
  const std::uint32_t position_before = position_;
  SetMax(max);
  // SetMax has clamped the position silently; report the cut.
  if (max < position_before) SetPosition(max);
}

template <class Node, class Owner>
void XProgressNode<Node, Owner>::Step() {
  // At the 32-bit limit the increment would wrap to 0, so the same position is reported again
  // instead.
  if (position_ < std::numeric_limits<std::uint32_t>::max())
    SetPosition(position_ + 1);
  else
    SetPosition(position_);
}

template <class Node, class Owner>
void XProgressNode<Node, Owner>::SetPercent(std::uint32_t percent) {
  // Beyond 100 the position would be clamped to Max anyway; capping first keeps the product in range.
  const std::int64_t capped = std::min<std::uint32_t>(percent, 100);
  // capped * max_ is at most 100 times the 32-bit limit, which fits in 64 bits. Example: 50
  // percent of Max 7 is 350 / 100 = 3.5, which rounds to the even 4.
  SetPosition(static_cast<std::uint32_t>(RoundHalfEven(capped * max_, 100)));
}

template <class Node, class Owner>
void XProgressNode<Node, Owner>::SetPerMille(std::uint32_t per_mille) {
  const std::int64_t capped = std::min<std::uint32_t>(per_mille, 1000);
  // Example: 125 per mille of Max 4 is 500 / 1000 = 0.5, which rounds to the even 0.
  SetPosition(static_cast<std::uint32_t>(RoundHalfEven(capped * max_, 1000)));
}

template <class Node, class Owner>
Node& XProgressNode<Node, Owner>::StartChild(std::uint32_t share) {
  EndChild();
  // Placed where this node stands now, that is after the previous child moved it to its target.
  const std::int64_t low_share = share & 0x7F;
  const std::int64_t offset = OverallPosition();
  // Example: a root with Max 1000 at position 0 and share 40 gets target 400, span 400 and offset
  // 0. After that child finishes, a share of 60 gets offset 400, target 1000 and span 600.
  const std::int64_t parent_target = RoundHalfEven(static_cast<std::int64_t>(max_) * low_share, 100) + position_;
  const std::int64_t span = RoundHalfEven(low_share * span_, 100);
  return PlaceChild(static_cast<std::int32_t>(offset), static_cast<std::uint32_t>(parent_target),
                    static_cast<std::int32_t>(span));
}

template <class Node, class Owner>
void XProgressNode<Node, Owner>::EndChild() {
  if (!child_) return;
  child_->Finish();
  child_.reset();
}

template <class Node, class Owner>
Node& XProgressNode<Node, Owner>::PlaceChild(std::int32_t offset, std::uint32_t parent_target, std::int32_t span) {
  assert(!child_ && "PlaceChild with a running child");
  // The child keeps a non-owning pointer to this node and the same owner; child_ owns it.
  child_.reset(new Node(static_cast<Node*>(this), owner_, offset, span, parent_target));
  owner_->SetCurrent(child_.get());
  return *child_;
}

template <class Node, class Owner>
void XProgressNode<Node, Owner>::Finish() {
  // The child's own end (Offset + Span) is reported first, and then the parent jumps to its
  // target. For the root, the reported value is already 1000, because Round(1000 * Max / Max) + 0
  // = 1000.
  SetPosition(max_);
  if (parent_ != nullptr) {
    parent_->SetPosition(parent_target_);
  } else {
    owner_->CompleteOverall();
  }
  // A grandchild that is still running is freed here without being finished.
  child_.reset();
  owner_->SetCurrent(parent_);
}

// These explicit instantiations match the extern declarations in the header, so both node kinds
// are compiled only here.
template class XProgressNode<TNxProgress, TNxProgressManager>;
template class XProgressNode<TXProgress, TXProgressOwner>;

TNxProgress& TNxProgress::StartChild(const std::string& text, std::uint32_t share) {
  // The text is set after the child exists, so OnText sees the child as current.
  TNxProgress& child = StartChild(share);
  Manager()->SetText(text);
  return child;
}

TNxProgressManager::~TNxProgressManager() = default;

TNxProgress& TNxProgressManager::Start(const std::string& text) {
  // current_ is cleared before the old tree is freed, so it never points at a freed node.
  current_ = nullptr;
  root_.reset();
  running_ = true;
  root_.reset(new TNxProgress(nullptr, this, 0, kProgressPerMille, 0));
  current_ = root_.get();
  // When the text is unchanged, SetText would stay silent, so OnText is fired directly.
  if (text != text_) {
    SetText(text);
  } else if (OnText) {
    OnText(*this, text_);
  }
  if (OnState) OnState(*this, mode_);
  if (value_ != reported_) {
    reported_ = value_;
    if (OnProgress) OnProgress(*this, value_);
  }
  return *root_;
}

void TNxProgressManager::Stop() {
  running_ = false;
  current_ = nullptr;
  root_.reset();
}

void TNxProgressManager::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  if (OnText) OnText(*this, text_);
}

void TNxProgressManager::ReportOverall(std::int32_t overall) {
  // Only 0 can lower the value. With Value 400, a report of 350 is ignored, 450 is stored and
  // sent, and 0 resets the value.
  if (overall != 0 && value_ >= overall) return;
  value_ = overall;
  if (value_ != reported_) {
    reported_ = value_;
    if (OnProgress) OnProgress(*this, value_);
  }
}

TXProgress& TXProgress::StartStep() {
  EndChild();
  const std::int64_t offset = OverallPosition();
  const std::uint32_t parent_target = Position() + 1;
  // The child covers the next single step: from where this node stands now to where it stands one step on.
  const std::int64_t span = RoundHalfEven((static_cast<std::int64_t>(Position()) + 1) * Span(), Max()) -
                            RoundHalfEven(static_cast<std::int64_t>(Position()) * Span(), Max());
  return PlaceChild(static_cast<std::int32_t>(offset), parent_target, static_cast<std::int32_t>(span));
}

TXProgressOwner::~TXProgressOwner() = default;

TXProgress& TXProgressOwner::Start() {
  current_ = nullptr;
  root_.reset();
  root_.reset(new TXProgress(nullptr, this, 0, kProgressPerMille, 0));
  current_ = root_.get();
  if (value_ != reported_) {
    reported_ = value_;
    PostReported();
  }
  return *root_;
}

void TXProgressOwner::Stop() {
  current_ = nullptr;
  root_.reset();
}

void TXProgressOwner::ReportOverall(std::int32_t overall) {
  if (overall != 0 && value_ >= overall) return;
  value_ = overall;
  if (value_ != reported_) {
    reported_ = value_;
    PostReported();
  }
}

void TXProgressOwner::PostReported() {
  // reported_ is still updated when there is no observable; only the post is skipped.
  if (observable_ == nullptr) return;
  observable_->Post(
      XNewNotification(XCreate<TXProgressChangedAspect>(reported_), sender_, XCountingMode::kInterlocked));
}

}  // namespace kestrom
