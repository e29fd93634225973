#pragma once

// The shelf's rows: two groups, "Recent" (the scripts opened last, newest first) and "All
// scripts" (every script under the folder), each script a row of six columns; and the filter
// over them, which also sorts.

#include "app/shelf/ShelfScript.h"

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QHash>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QVector>
#include <vector>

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
    // Takes the scripts out in one pass, however many: a layout change of "All scripts" with
    // rowsDropped inside it.
    void removeScripts(const QStringList& paths);
    void clearScripts();
    void setRecent(const QVector<ShelfScript>& scripts);

    // The script of a row; null for a group's own row.
    const ShelfScript* script(const QModelIndex& index) const;
    QModelIndex groupIndex(Group group) const { return index(group, 0); }
    int scriptCount(Group group) const { return static_cast<int>(m_groups[group].size()); }
    const QVector<ShelfScript>& scripts(Group group) const { return m_groups[group]; }
    // The rows of "All scripts" that are folders not listed (ShelfScript::unlisted).
    int unlistedCount() const { return m_unlistedCount; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // The rows a removal took out of a group, ascending, as numbered before it; sent between
    // layoutAboutToBeChanged and layoutChanged, the rows after them numbered down to close up.
    void rowsDropped(int group, const QVector<int>& rows);

private:
    QVariant cell(const ShelfScript& script, int column) const;

    QVector<ShelfScript> m_groups[2];
    QHash<QString, int> m_rowOfPath; // in "All scripts"
    int m_unlistedCount = 0;
};

// Shows the rows whose path, remarks, parameter names or opening comment hold every word of the
// filter, in any letter case, and sorts "All scripts" by the column chosen (texts in any letter
// case, the parameter count as a number, a refused script below none); the groups, and the
// recent scripts, keep their order, and a group shows while one of its scripts does.
//
// Written for these two groups rather than taken from QSortFilterProxyModel: that one renumbers
// the whole list for every row that comes in sorted, seconds over a batch of 100,000 scripts.
// Here a batch is sorted on its own and merged in one pass, a filter key that narrows looks only
// at the rows it shows, and each change reaches the view as one change of the layout.
class ShelfFilter : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit ShelfFilter(ShelfModel* model, QObject* parent = nullptr);

    void setFilterText(const QString& text);
    const ShelfScript* script(const QModelIndex& index) const;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Rows
    {
        std::vector<int> order; // the group's rows of the model, in the order shown
        std::vector<int> shown; // those the filter lets through, in that order
        // A row of the model to its row here (-1: not shown), made again when asked after a
        // change.
        mutable std::vector<int> rowOfSource;
        mutable std::vector<int> placeOfSource; // a row of the model to its place in order
        mutable bool stale = true;
    };

    bool accepted(int group, int sourceRow) const;
    // Whether sourceRow a comes before b in "All scripts" as sorted now.
    bool before(int a, int b) const;
    int groupAtRow(int row) const;
    int rowOfGroup(int group) const;
    bool groupShown(int group) const { return !m_rows[group].shown.empty(); }
    int shownRowOf(int group, int sourceRow) const;
    int placeOf(int group, int sourceRow) const;
    void updatePlaces(int group) const;
    void sortGroup(int group);
    void filterGroup(int group, bool narrowing);
    // A change of the layout around a change of the rows: the persistent indexes (the view's
    // current row, its open groups) are kept through the model's own.
    void beginLayout();
    void endLayout();

    void sourceRowsInserted(const QModelIndex& parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsDropped(int group, const QVector<int>& rows);
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);
    void rebuild();

    // The rows shown for the words typed last, newest last, while the rows stay as they are.
    struct SavedFilter
    {
        QStringList words;
        std::vector<int> shown[2];
    };
    static constexpr std::size_t kSavedFilters = 32;

    ShelfModel* m_model;
    QStringList m_words;
    std::vector<SavedFilter> m_savedFilters;
    Rows m_rows[2];
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QModelIndexList m_layoutProxy;
    QList<QPersistentModelIndex> m_layoutSource;
    int m_layoutDepth = 0;
};

} // namespace tavrel
