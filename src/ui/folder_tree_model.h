// XFolderTreeModel: the folder page's tree of folders: the user's home and the file system's root, loaded lazily.
#pragma once

#include <memory>
#include <vector>

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>

namespace kestrom {

// A tree of folders only, with two top-level entries: the user's home folder (named as the folder is) and the
// file system's root "/". A folder's sub-folders are read when the tree first asks for them, sorted without
// regard to letter case, hidden folders (names starting with ".") after the others; entries that cannot be
// read simply have no children. Symbolic links to folders are listed but not followed further than one level
// at a time (the tree is lazy), so a link loop only ever costs the levels the user opens.
//
// Paths are absolute, without a trailing "/" (the root is "/"). Thread-safety: main thread only.
class XFolderTreeModel : public QAbstractItemModel {
 public:
  // `home` is the user's home folder (empty: the tree has only the root).
  explicit XFolderTreeModel(const QString& home, QObject* parent = nullptr);
  ~XFolderTreeModel() override;

  // The folder of `index`; empty for an invalid index.
  QString PathOf(const QModelIndex& index) const;
  // The index of `path`, reading the folders on its way; for a path inside the home folder the entry below
  // the home entry. Invalid when the path (or a folder on its way) is not in the tree.
  QModelIndex IndexOf(const QString& path);

  // QAbstractItemModel.
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

 private:
  struct XNode {
    QString Name;  // shown
    QString Path;  // absolute, no trailing "/" except the root
    XNode* Parent = nullptr;
    int Row = 0;
    bool Loaded = false;
    bool Home = false;
    std::vector<std::unique_ptr<XNode>> Children;
  };

  XNode* NodeOf(const QModelIndex& index) const;
  // Reads the node's sub-folders once.
  void Load(XNode& node) const;
  static QString Join(const QString& folder, const QString& name);

  std::vector<std::unique_ptr<XNode>> roots_;
  QIcon folder_icon_;
  QIcon home_icon_;
  QIcon drive_icon_;
};

}  // namespace kestrom
