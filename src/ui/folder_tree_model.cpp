// XFolderTreeModel: lazy folder listing, the two roots, and paths to indexes.
#include "ui/folder_tree_model.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QStyle>

namespace kestrom {

// The model owns every node through roots_ and Children. Index internal pointers point into these
// nodes and stay valid because nodes are never removed.
XFolderTreeModel::XFolderTreeModel(const QString& home, QObject* parent) : QAbstractItemModel(parent) {
  QStyle* style = QApplication::style();
  folder_icon_ = style->standardIcon(QStyle::SP_DirIcon);
  home_icon_ = style->standardIcon(QStyle::SP_DirHomeIcon);
  drive_icon_ = style->standardIcon(QStyle::SP_DriveHDIcon);
  // cleanPath drops a trailing "/", so "/home/user/" becomes "/home/user". A home of "/" is
  // skipped because it would duplicate the root entry.
  QString home_path = QDir::cleanPath(home);
  if (!home.isEmpty() && home_path != QStringLiteral("/")) {
    auto node = std::make_unique<XNode>();
    node->Name = QDir(home_path).dirName();
    node->Path = home_path;
    node->Home = true;
    roots_.push_back(std::move(node));
  }
  auto root = std::make_unique<XNode>();
  root->Name = QStringLiteral("/");
  root->Path = QStringLiteral("/");
  roots_.push_back(std::move(root));
  // Rows are 0 for home and 1 for "/", or 0 for "/" alone; index() and parent() rely on them.
  for (std::size_t i = 0; i < roots_.size(); ++i) roots_[i]->Row = static_cast<int>(i);
}

XFolderTreeModel::~XFolderTreeModel() = default;

QString XFolderTreeModel::Join(const QString& folder, const QString& name) {
  // Avoids a doubled slash: "/" and "usr" give "/usr", while "/usr" and "lib" give "/usr/lib".
  return folder == QStringLiteral("/") ? folder + name : folder + QLatin1Char('/') + name;
}

void XFolderTreeModel::Load(XNode& node) const {
  if (node.Loaded) return;
  // Loaded is set before reading, so an unreadable folder (an empty list) is not read again.
  // Folders created after a read never appear.
  node.Loaded = true;
  QDir dir(node.Path);
  // Hidden and system entries are included. NoSort is used because the sort below sets the order.
  QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const bool a_hidden = a.startsWith(QLatin1Char('.'));
    const bool b_hidden = b.startsWith(QLatin1Char('.'));
    if (a_hidden != b_hidden) return !a_hidden;
    const int folded = a.compare(b, Qt::CaseInsensitive);
    // Ties that differ only in case are broken case-sensitively, so "Foo" and "foo" always get the
    // same order.
    return folded != 0 ? folded < 0 : a < b;
  });
  for (const QString& name : names) {
    auto child = std::make_unique<XNode>();
    child->Name = name;
    child->Path = Join(node.Path, name);
    child->Parent = &node;
    // Row is the child's position in Children, which createIndex and parent() use.
    child->Row = static_cast<int>(node.Children.size());
    node.Children.push_back(std::move(child));
  }
}

XFolderTreeModel::XNode* XFolderTreeModel::NodeOf(const QModelIndex& index) const {
  // Every index made by this model carries its XNode as the internal pointer.
  return index.isValid() ? static_cast<XNode*>(index.internalPointer()) : nullptr;
}

QString XFolderTreeModel::PathOf(const QModelIndex& index) const {
  const XNode* node = NodeOf(index);
  return node != nullptr ? node->Path : QString();
}

QModelIndex XFolderTreeModel::IndexOf(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  // Relative or empty paths are never in the tree.
  if (clean.isEmpty() || !clean.startsWith(QLatin1Char('/'))) return {};
  // The deepest root that holds the path: the home entry for paths inside the home folder.
  XNode* node = nullptr;
  for (const auto& root : roots_) {
    // The "/" check keeps "/home/username" out of the home root "/home/user". For
    // "/home/user/docs", both roots match and the longer home path wins, leaving "/docs".
    const bool inside =
        root->Path == QStringLiteral("/") || clean == root->Path || clean.startsWith(root->Path + QLatin1Char('/'));
    if (inside && (node == nullptr || root->Path.size() > node->Path.size())) node = root.get();
  }
  if (node == nullptr) return {};
  const QString rest = clean.mid(node->Path.size());
  // rest is empty or starts with "/", so skipping empty parts leaves only folder names.
  for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    Load(*node);
    XNode* next = nullptr;
    for (const auto& child : node->Children) {
      // Names are compared exactly, case included.
      if (child->Name == part) next = child.get();
    }
    // A missing part means the folder does not exist, could not be read, or appeared after its
    // parent was read.
    if (next == nullptr) return {};
    node = next;
  }
  return createIndex(node->Row, 0, node);
}

QModelIndex XFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) {
    if (row >= static_cast<int>(roots_.size())) return {};
    // Row-level indexes of the top level come straight from roots_.
    return createIndex(row, 0, roots_[static_cast<std::size_t>(row)].get());
  }
  XNode* node = NodeOf(parent);
  // Reading a folder is delayed until a view asks for its rows.
  Load(*node);
  if (row >= static_cast<int>(node->Children.size())) return {};
  return createIndex(row, 0, node->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex XFolderTreeModel::parent(const QModelIndex& child) const {
  const XNode* node = NodeOf(child);
  // Roots have no Parent, so their parent is the invisible top level. A folder inside home has the
  // home node as parent, even though it is also reachable under "/".
  if (node == nullptr || node->Parent == nullptr) return {};
  return createIndex(node->Parent->Row, 0, node->Parent);
}

int XFolderTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(roots_.size());
  // Only column 0 has children.
  if (parent.column() != 0) return 0;
  XNode* node = NodeOf(parent);
  Load(*node);
  return static_cast<int>(node->Children.size());
}

int XFolderTreeModel::columnCount(const QModelIndex& /*parent*/) const { return 1; }

bool XFolderTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !roots_.empty();
  const XNode* node = NodeOf(parent);
  // Before a folder is read, offer it as expandable; reading happens when it is opened.
  return !node->Loaded || !node->Children.empty();
}

QVariant XFolderTreeModel::data(const QModelIndex& index, int role) const {
  const XNode* node = NodeOf(index);
  if (node == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
    // The name is shown; its full path is the tooltip.
    case Qt::AccessibleTextRole: return node->Name;
    case Qt::ToolTipRole: return node->Path;
    case Qt::DecorationRole:
      if (node->Home) return home_icon_;
      // A root that is not the home entry is "/".
      if (node->Parent == nullptr) return drive_icon_;
      return folder_icon_;
    default: return {};
  }
}

}  // namespace kestrom
