// Shared by the work of the file, file-set and folder items: the one-file operations and work registration.
#pragma once

#include <string>

#include "install/model/custom_item.h"
#include "install/model/enums.h"
#include "install/model/item_work.h"

// Threading: these run on the thread that performs the items (the install worker); their questions are shown by
// the main thread while it waits (CheckOverwrite).
namespace kestrom::internal {

// Registers the work of TXUICopyFilesItem, TXUIDelFilesItem and TXUIRenameFilesItem; RegisterFileItemWork
// calls it once.
void RegisterFileSetWork();

// Registers `Work` for the class `Item` (and its descendants without work of their own). The work table hands an
// item only to the work of its own class or an ancestor, so the downcast is sound.
template <class Item, bool (*Work)(Item&, XOwned<TXUICustomItem>&)>
void RegisterFileWork() {
  RegisterItemWork(Item::StaticClass(), [](TXUICustomItem& item, XOwned<TXUICustomItem>& undo_item) {
    return Work(static_cast<Item&>(item), undo_item);
  });
}

// True when `path` is absolute. A target that is not (a macro that expanded to nothing, such as "<install>" of a
// package without an install folder) would be written relative to whatever folder the program runs in: the
// file, folder and shortcut items refuse it.
bool IsAbsoluteTarget(const std::string& path);

// True when `path` names an existing file (a symbolic link is followed); false for a folder or nothing.
bool IsExistingFile(const std::string& path);

// Creates `folder` and its missing parents; a failure shows later, when something is written there.
void CreateFolderIgnoringFailure(const std::string& folder);

// For a help file (extension ".HLP" in any letter case) deletes the files of the same name with the extensions
// ".GID" and ".FTS" (either all upper or all lower case), whether the help file exists or not; results ignored.
void DeleteHelpCompanions(const std::string& path);

// Deletes the file `path` after its help companions: true when it is gone. Something that is not a file (nothing,
// or a folder) counts as deleted; a read-only file is made writable first; a symbolic link is removed itself.
bool DeleteOneFile(const std::string& path);

// Copies `source` over `target` when CheckOverwrite allows it (with the source's version and modification date);
// `target` takes the final path (a new name chosen by the user). The target's folder is created. The result is
// the copy's success; no error code is set.
bool CopyOneFile(const std::string& source, std::string& target, TXUIFileOptions options);

// Moves `source` to `target` when CheckOverwrite allows it, as CopyOneFile; an existing target is replaced in one
// step, after its help companions are deleted. Moving a file onto its own path succeeds without asking or
// touching it. The result is the move's success; no error code is set.
bool RenameOneFile(const std::string& source, std::string& target, TXUIFileOptions options);

}  // namespace kestrom::internal
