// XFirstPaintWatcher: calls a hook once, after a widget's first paint has been handled.
#pragma once

#include <functional>
#include <utility>

#include <QEvent>
#include <QObject>
#include <QTimer>

namespace kestrom {

// An event filter for the program's first-paint hook (and the start-up benchmark, which watches its baseline
// the same way): on the watched widget's first QEvent::Paint it posts a zero-time timer, so the hook runs once
// the painted frame is complete. Header-only, on Qt alone, so that a program without the setup program's
// libraries can use it too. Thread-safety: main thread only.
class XFirstPaintWatcher : public QObject {
 public:
  explicit XFirstPaintWatcher(std::function<void()> hook) : hook_(std::move(hook)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && hook_) {
      QTimer::singleShot(0, this, [hook = std::move(hook_)] { hook(); });
      hook_ = nullptr;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> hook_;
};

}  // namespace kestrom
