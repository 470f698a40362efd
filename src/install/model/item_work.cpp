// The table of registered item work, keyed by class reference.
#include "install/model/item_work.h"

#include <map>
#include <mutex>

namespace kestrom {
namespace {

std::mutex g_work_lock;  // guards WorkTable()

std::map<const XClassInfo*, XItemWork>& WorkTable() {
  static std::map<const XClassInfo*, XItemWork> table;
  return table;
}

}  // namespace

void RegisterItemWork(const XClassInfo* item_class, XItemWork work) {
  std::lock_guard lock(g_work_lock);
  WorkTable()[item_class] = work;
}

XItemWork FindItemWork(const XClassInfo* item_class) {
  std::lock_guard lock(g_work_lock);
  for (const XClassInfo* cls = item_class; cls != nullptr; cls = cls->Parent()) {
    auto found = WorkTable().find(cls);
    if (found != WorkTable().end()) return found->second;
  }
  return nullptr;
}

}  // namespace kestrom
