#pragma once

// The shelf's rows: two groups, "Recent" (the scripts opened last, newest first) and "All
// scripts" (every script under the folder), each script a row of six columns; and the filter
// over them, which also sorts.

#include "app/shelf/ShelfScript.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVector>

namespace tavrel {

class ShelfModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Group { RecentGroup = 0, AllGroup = 1 };
    enum Column {
        NameColumn,
        FolderColumn,
        CountColumn,
        ParametersColumn,
        RemarkColumn,
        SpoolColumn,
        ColumnCount
    };

    explicit ShelfModel(QObject* parent = nullptr);

    // New scripts are added to "All scripts", known ones (same path) take their new state, in
    // "Recent" too.
    void addScripts(const QVector<ShelfScript>& scripts);
    void removeScripts(const QStringList& paths);
    void clearScripts();
    void setRecent(const QVector<ShelfScript>& scripts);

    // The script of a row; null for a group's own row.
    const ShelfScript* script(const QModelIndex& index) const;
    QModelIndex groupIndex(Group group) const { return index(group, 0); }
    int scriptCount(Group group) const { return static_cast<int>(m_groups[group].size()); }
    const QVector<ShelfScript>& scripts(Group group) const { return m_groups[group]; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVariant cell(const ShelfScript& script, int column) const;

    QVector<ShelfScript> m_groups[2];
    QHash<QString, int> m_rowOfPath; // in "All scripts"
};

// Shows the rows whose path, remarks, parameter names or opening comment hold every word of the
// filter, in any letter case, and sorts "All scripts" by the column chosen (texts in any letter
// case, the parameter count as a number, a refused script below none); the groups, and the
// recent scripts, keep their order.
class ShelfFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ShelfFilter(ShelfModel* model, QObject* parent = nullptr);

    void setFilterText(const QString& text);
    const ShelfScript* script(const QModelIndex& index) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    ShelfModel* m_model;
    QStringList m_words;
};

} // namespace tavrel
