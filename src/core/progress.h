// Hierarchical per-mille progress: trees of progress objects that drive one overall value and a status text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kestrom {

class IXObservable;
class RootObject;

// numerator / denominator rounded to the nearest integer, ties to the even neighbour (0.5 -> 0, 1.5 -> 2,
// 2.5 -> 2, -0.5 -> 0). Exact: no floating point is involved. `denominator` must be positive.
std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator);

// The overall scale that every progress tree drives: 0 to 1000.
inline constexpr std::int32_t kProgressPerMille = 1000;

// One node of a progress tree: a position within its own range 0..Max, mapped onto the slice
// [Offset, Offset + Span] of the overall per-mille scale. A node owns at most one running child, which covers a
// share of the node's slice; finishing the child moves the node to the child's ParentTarget. `Node` is the
// concrete class (TNxProgress or TXProgress) and `Owner` the object that keeps the overall value (the manager
// or the progress owner); it provides ReportOverall(int32), CompleteOverall() and SetCurrent(Node*).
//
//   TNxProgress& root = manager.Start("Downloading");
//   TNxProgress& file = root.StartChild("setup.dat", 40);   // overall 0..400
//   file.SetMax(size); ... file.SetPosition(done); ... file.Finish();
//
// Thread-safety: none. A tree, with its owner, is used from one thread at a time, and the owner's events run on
// the thread that moves the progress. Freeing a node (the parent's next StartChild or Finish, the owner's Start
// or Stop) invalidates every reference to it and to its descendants.
template <class Node, class Owner>
class XProgressNode {
 public:
  XProgressNode(const XProgressNode&) = delete;
  XProgressNode& operator=(const XProgressNode&) = delete;
  ~XProgressNode();

  std::uint32_t Position() const { return position_; }
  std::uint32_t Max() const { return max_; }
  std::int32_t Offset() const { return offset_; }
  std::int32_t Span() const { return span_; }
  std::uint32_t ParentTarget() const { return parent_target_; }
  // Null for the root.
  Node* Parent() const { return parent_; }
  // The running child, or null.
  Node* Child() const { return child_.get(); }

  // Position := min(position, Max); the overall value Round(Span * Position / Max) + Offset is reported to the
  // owner, which ignores a value that is not 0 and not above its current value.
  void SetPosition(std::uint32_t position);
  // A new range: ignored when 0 or equal to Max; the position is then clamped to Max without reporting.
  void SetMax(std::uint32_t max);
  // A new range that reports when it cuts the position: ignored when 0; otherwise SetMax(max), and when `max`
  // is below the position held before the call, SetPosition(max).
  void SetMaxClamp(std::uint32_t max);
  // SetPosition(Position + 1).
  void Step();
  // SetPosition(Round(percent * Max / 100)); percent is 0..100, more counts as 100.
  void SetPercent(std::uint32_t percent);
  // SetPosition(Round(per_mille * Max / 1000)); per_mille is 0..1000, more counts as 1000.
  void SetPerMille(std::uint32_t per_mille);
  // Finishes and frees the running child, if any, then starts a child covering `share` percent of this node's
  // range from where this node stands (only the low 7 bits of `share` count: 0..127). The child starts at
  // position 0 of 1000 and becomes the owner's current progress. The reference stays valid until the child is
  // freed.
  Node& StartChild(std::uint32_t share);
  // Moves to Max; then moves the parent to ParentTarget, or for the root sets the owner's value to 1000
  // without an event; frees the running child and makes the parent (null for the root) the owner's current
  // progress.
  void Finish();

 protected:
  XProgressNode(Node* parent, Owner* owner, std::int32_t offset, std::int32_t span, std::uint32_t parent_target);

  Owner* OwnerObject() const { return owner_; }
  // Finishes and frees the running child, if any.
  void EndChild();
  // Starts a child with the given placement (there must be no running child) and makes it current.
  Node& PlaceChild(std::int32_t offset, std::uint32_t parent_target, std::int32_t span);
  // Where this node stands on the overall scale: Round(Span * Position / Max) + Offset.
  std::int64_t OverallPosition() const;

 private:
  std::uint32_t position_ = 0;
  std::uint32_t max_ = static_cast<std::uint32_t>(kProgressPerMille);
  std::int32_t offset_;
  std::int32_t span_;
  std::uint32_t parent_target_;
  Node* parent_;                 // not owned; null for the root
  std::unique_ptr<Node> child_;  // owned
  Owner* owner_;                 // not owned
};

class TNxProgressManager;

// A node of a progress tree reported through a TNxProgressManager.
// Thread-safety: as XProgressNode.
class TNxProgress : public XProgressNode<TNxProgress, TNxProgressManager> {
 public:
  TNxProgressManager* Manager() const { return OwnerObject(); }

  using XProgressNode::StartChild;
  // StartChild(share), then the manager's SetText(text).
  TNxProgress& StartChild(const std::string& text, std::uint32_t share);

 private:
  friend class XProgressNode<TNxProgress, TNxProgressManager>;
  friend class TNxProgressManager;
  TNxProgress(TNxProgress* parent, TNxProgressManager* manager, std::int32_t offset, std::int32_t span,
              std::uint32_t parent_target)
      : XProgressNode(parent, manager, offset, span, parent_target) {}
};

// Drives one status text and one overall per-mille value from a progress tree and reports them through its
// events (each may be empty). Usage: set the events, then Start(text) for the root, move the tree, Stop.
// Thread-safety: none; one thread at a time. The events run on the thread that moves the progress.
class TNxProgressManager {
 public:
  TNxProgressManager() = default;
  TNxProgressManager(const TNxProgressManager&) = delete;
  TNxProgressManager& operator=(const TNxProgressManager&) = delete;
  ~TNxProgressManager();

  // The status text changed (also fired by Start with the text unchanged).
  std::function<void(TNxProgressManager& manager, const std::string& text)> OnText;
  // Progress started; `mode` is the manager's Mode.
  std::function<void(TNxProgressManager& manager, bool mode)> OnState;
  // The overall value changed.
  std::function<void(TNxProgressManager& manager, std::int32_t value)> OnProgress;

  // Frees the previous tree and starts a new root (Offset 0, Span 1000, Max 1000), which becomes current; then
  // announces the text (OnText, always), the state (OnState(Mode)), and the value when it differs from the
  // last one reported (OnProgress). The overall value is not reset. Valid until the next Start or Stop.
  TNxProgress& Start(const std::string& text);
  // Not running any more; frees the tree. The value and texts stay.
  void Stop();
  // Stores `text` and fires OnText, when it differs from Text.
  void SetText(const std::string& text);

  const std::string& Text() const { return text_; }
  bool Mode() const { return mode_; }
  void SetMode(bool mode) { mode_ = mode; }
  bool Running() const { return running_; }
  std::int32_t Reported() const { return reported_; }
  std::int32_t Value() const { return value_; }
  TNxProgress* Root() const { return root_.get(); }
  // The innermost running progress; null before Start, after Stop and after the root finished.
  TNxProgress* Current() const { return current_; }

 private:
  friend class XProgressNode<TNxProgress, TNxProgressManager>;
  // The reporting rule: a value that is not 0 and not above Value is ignored; otherwise it becomes Value, and
  // OnProgress fires when Value differs from Reported.
  void ReportOverall(std::int32_t overall);
  // Value := 1000, without OnProgress.
  void CompleteOverall() { value_ = kProgressPerMille; }
  void SetCurrent(TNxProgress* current) { current_ = current; }

  std::string text_;
  bool mode_ = false;
  bool running_ = false;
  std::int32_t reported_ = 0;
  std::int32_t value_ = 0;
  std::unique_ptr<TNxProgress> root_;
  TNxProgress* current_ = nullptr;
};

class TXProgressOwner;

// A node of a progress tree whose owner posts the overall value as TXProgressChangedAspect notifications.
// Thread-safety: as XProgressNode.
class TXProgress : public XProgressNode<TXProgress, TXProgressOwner> {
 public:
  TXProgressOwner* Owner() const { return OwnerObject(); }

  // Like StartChild, for the next single step of this node: the child starts where this node stands, its
  // ParentTarget is Position + 1, and its Span reaches exactly to where this node stands one step on:
  // Round((Position + 1) * Span / Max) - Round(Position * Span / Max).
  TXProgress& StartStep();

 private:
  friend class XProgressNode<TXProgress, TXProgressOwner>;
  friend class TXProgressOwner;
  TXProgress(TXProgress* parent, TXProgressOwner* owner, std::int32_t offset, std::int32_t span,
             std::uint32_t parent_target)
      : XProgressNode(parent, owner, offset, span, parent_target) {}
};

// Keeps the overall value of a TXProgress tree and posts each change, as a TXProgressChangedAspect with the new
// value, to an observable (none: nothing is posted). Notifications are counted with interlocked arithmetic, so
// the tree may be moved on a worker while the observable delivers on the main thread.
// Thread-safety: none for the owner and its tree (one thread at a time); posting is safe from any thread.
class TXProgressOwner {
 public:
  // `observable` and `sender` are not owned and must outlive the owner; `sender` is the notifications' sender.
  explicit TXProgressOwner(IXObservable* observable = nullptr, RootObject* sender = nullptr)
      : observable_(observable), sender_(sender) {}
  TXProgressOwner(const TXProgressOwner&) = delete;
  TXProgressOwner& operator=(const TXProgressOwner&) = delete;
  ~TXProgressOwner();

  // Frees the previous tree and starts a new root (Offset 0, Span 1000, Max 1000), which becomes current; the
  // value is posted when it differs from the last one reported. Valid until the next Start or Stop.
  TXProgress& Start();
  // Frees the tree.
  void Stop();

  std::int32_t Reported() const { return reported_; }
  std::int32_t Value() const { return value_; }
  TXProgress* Root() const { return root_.get(); }
  TXProgress* Current() const { return current_; }
  IXObservable* Observable() const { return observable_; }

 private:
  friend class XProgressNode<TXProgress, TXProgressOwner>;
  // The manager's reporting rule, posting instead of firing an event.
  void ReportOverall(std::int32_t overall);
  void CompleteOverall() { value_ = kProgressPerMille; }
  void SetCurrent(TXProgress* current) { current_ = current; }
  void PostReported();

  IXObservable* observable_;
  RootObject* sender_;
  std::int32_t reported_ = 0;
  std::int32_t value_ = 0;
  std::unique_ptr<TXProgress> root_;
  TXProgress* current_ = nullptr;
};

extern template class XProgressNode<TNxProgress, TNxProgressManager>;
extern template class XProgressNode<TXProgress, TXProgressOwner>;

}  // namespace kestrom
