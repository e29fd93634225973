/*
 * Presents the shelf's scripts as a two-level tree, a "Recent" heading and an "All scripts"
 * heading with scripts below, plus a proxy that sorts and filters it. ShelfModel owns the rows,
 * finds an All-scripts row by its path through m_rowOfPath and keeps m_unlistedCount in step;
 * batches are added, replaced, compacted or cleared with as few signals as it can. ShelfFilter
 * keeps, for each group, the full order of source rows and the part of it that passes the filter
 * words, with inverse maps rebuilt lazily. It follows the model's signals by renumbering those
 * lists inside beginLayout/endLayout pairs, which nest, and saves filter results so that taking
 * back a key can restore them.
 */
#include "app/shelf/ShelfModel.h"

#include "app/base/NativePath.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPalette>
#include <QThreadPool>
#include <algorithm>
#include <iterator>
#include <limits>
#include <numeric>

namespace tavrel {

namespace {

// A script row's internal id is its group plus one; a group's own row has 0.
constexpr quintptr kGroupRow = 0;

// The sorted rows with the sorted added ones among them: a few thousand added to a hundred
// thousand take a few thousand binary searches, not a comparison with each row there is.
template <typename Less>
std::vector<int> mergedInto(const std::vector<int>& sorted, const std::vector<int>& added,
                            Less less)
{
    std::vector<int> merged;
    merged.reserve(sorted.size() + added.size());
    // added must already be sorted by less, because each search starts where the last one ended.
    // Example with plain <: sorted {1,4,7} and added {3,8} give 3 after 1, then 4 and 7 copied as
    // a run, then 8, so {1,3,4,7,8}. upper_bound puts an added row after any row that compares
    // equal to it.
    auto from = sorted.begin();
    for (const int row : added) {
        const auto at = std::upper_bound(from, sorted.end(), row, less);
        merged.insert(merged.end(), from, at);
        merged.push_back(row);
        from = at;
    }
    merged.insert(merged.end(), from, sorted.end());
    return merged;
}

} // namespace

ShelfModel::ShelfModel(QObject* parent) : QAbstractItemModel(parent) {}

// Only the two group rows exist at the top; a script index needs a group row as its parent and a
// row inside that group, otherwise it is invalid.
QModelIndex ShelfModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    if (!parent.isValid())
        return row < 2 ? createIndex(row, column, kGroupRow) : QModelIndex();
    if (parent.internalId() != kGroupRow || row >= m_groups[parent.row()].size())
        return {};
    // A script in group 1 gets internal id 2, which parent() turns back into group row 1.
    return createIndex(row, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex ShelfModel::parent(const QModelIndex& child) const
{
    // Group rows are top-level; a script's parent is rebuilt from its id in column 0, the only
    // column rowCount accepts as a parent.
    if (!child.isValid() || child.internalId() == kGroupRow)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupRow);
}

int ShelfModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return 2;
    // Only column 0 of a group row has children; scripts never do.
    if (parent.internalId() != kGroupRow || parent.column() != 0)
        return 0;
    return static_cast<int>(m_groups[parent.row()].size());
}

int ShelfModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

const ShelfScript* ShelfModel::script(const QModelIndex& index) const
{
    // The pointer is into the group's own vector, so hold it only until that group next changes,
    // because an append may move the rows.
    if (!index.isValid() || index.internalId() == kGroupRow)
        return nullptr;
    // internalId minus one is the group; a row past the group's end gives null.
    const QVector<ShelfScript>& group = m_groups[index.internalId() - 1];
    return index.row() < group.size() ? &group[index.row()] : nullptr;
}

QVariant ShelfModel::cell(const ShelfScript& script, int column) const
{
    switch (column) {
    case NameColumn:
        // A folder not listed ends with the separator, as a folder's name.
        return script.unlisted ? shownPath(script.name) + QDir::separator()
                               : shownPath(script.name);
    case FolderColumn:
        // Kept with "/" for sorting and filtering; shown as the system writes folders.
        return shownPath(QDir::toNativeSeparators(script.folder));
    case CountColumn:
        // A refused script shows an empty count rather than 0, so it differs from a script without
        // parameters.
        return script.refused() ? QVariant() : QVariant(script.paramCount);
    case ParametersColumn:
        return script.parameters;
    case RemarkColumn:
        // A refused script shows why it was refused where its remark would stand.
        return script.refused() ? script.refusal : script.firstRemark();
    case SpoolColumn:
        return script.spoolFile;
    default:
        return {};
    }
}

QVariant ShelfModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == kGroupRow) {
        // A heading has text only in the Name column; its other cells stay empty.
        if (index.column() != NameColumn)
            return {};
        if (role == Qt::DisplayRole)
            return index.row() == RecentGroup ? tr("Recent") : tr("All scripts");
        // A heading, not a row to choose: the keys pass over it, and it keeps the text's colour.
        if (role == Qt::ForegroundRole)
            return QApplication::palette().brush(QPalette::Active, QPalette::WindowText);
        if (role == Qt::FontRole) {
            QFont font = QApplication::font();
            font.setBold(true);
            return font;
        }
        return {};
    }
    // A row that its group no longer has gives null, and so no data.
    const ShelfScript* shown = script(index);
    if (!shown)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cell(*shown, index.column());
    case Qt::ToolTipRole:
        // The tooltip carries the refusal, and only for refused scripts.
        return shown->refused() ? shown->refusal : QVariant();
    case Qt::ForegroundRole:
        // Greyed as a disabled item, but still selectable: the detail pane tells why.
        if (shown->refused())
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::TextAlignmentRole:
        // Counts align right like numbers, centred in the row's height.
        if (index.column() == CountColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags ShelfModel::flags(const QModelIndex& index) const
{
    // Headings get no flags, so they can be neither selected nor current; each script is enabled,
    // selectable and marked as never having children.
    if (!index.isValid() || index.internalId() == kGroupRow)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant ShelfModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the column titles are given; rows have no header text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("Name");
    case FolderColumn:
        return tr("Folder");
    case CountColumn:
        return tr("Parameters");
    case ParametersColumn:
        return tr("Parameter names");
    case RemarkColumn:
        return tr("Remark");
    case SpoolColumn:
        return tr("Spool file");
    default:
        return {};
    }
}

void ShelfModel::addScripts(const QVector<ShelfScript>& scripts)
{
    // Paths already known are replaced in place at their row; new paths are appended after all
    // existing rows, in the order they first appear in the batch.
    QVector<ShelfScript>& all = m_groups[AllGroup];
    // These are pointers into scripts, valid only during this call; the rows get copies below.
    QVector<const ShelfScript*> added;
    // A script twice in one batch is one row, in its later state.
    QHash<QString, qsizetype> addedAt;
    int firstChanged = std::numeric_limits<int>::max();
    int lastChanged = -1;
    for (const ShelfScript& script : scripts) {
        const auto known = m_rowOfPath.constFind(script.path);
        if (known == m_rowOfPath.cend()) {
            const auto twice = addedAt.constFind(script.path);
            if (twice != addedAt.cend()) {
                // For a batch a1, b, a2 of new paths a and b, added becomes a2, b: a keeps its
                // first place but takes its later state.
                added[twice.value()] = &script;
                continue;
            }
            addedAt.insert(script.path, added.size());
            added.append(&script);
            continue;
        }
        // The count moves by the change of the flag: listed to unlisted adds 1, the reverse takes
        // 1, and no change adds 0.
        m_unlistedCount += int(script.unlisted) - int(all[known.value()].unlisted);
        all[known.value()] = script;
        // The range covers every row between the lowest and the highest one replaced, unchanged
        // rows in between included.
        firstChanged = std::min(firstChanged, known.value());
        lastChanged = std::max(lastChanged, known.value());
    }
    // One change over the rows read again, not one for each: a view finds each row it is told
    // of by a search through all of its rows.
    if (firstChanged <= lastChanged) {
        const QModelIndex group = groupIndex(AllGroup);
        emit dataChanged(index(firstChanged, 0, group), index(lastChanged, ColumnCount - 1, group));
    }
    if (!added.isEmpty()) {
        // New rows start at the old size: with 100 rows and 3 added, rows 100 to 102 are announced
        // and get those numbers in m_rowOfPath.
        const int first = static_cast<int>(all.size());
        beginInsertRows(groupIndex(AllGroup), first, first + static_cast<int>(added.size()) - 1);
        for (const ShelfScript* script : std::as_const(added)) {
            m_rowOfPath.insert(script->path, static_cast<int>(all.size()));
            m_unlistedCount += int(script->unlisted);
            all.append(*script);
        }
        endInsertRows();
    }
    // A script that is also among the recent ones shows its new state there too.
    QVector<ShelfScript>& recent = m_groups[RecentGroup];
    if (recent.isEmpty())
        return;
    // Recent has no path index, so each script of the batch is compared with each recent row; a
    // path found twice there updates both rows, each with its own dataChanged.
    for (const ShelfScript& script : scripts) {
        for (int row = 0; row < recent.size(); ++row) {
            if (recent[row].path != script.path)
                continue;
            recent[row] = script;
            const QModelIndex group = groupIndex(RecentGroup);
            emit dataChanged(index(row, 0, group), index(row, ColumnCount - 1, group));
        }
    }
}

void ShelfModel::removeScripts(const QStringList& paths)
{
    QVector<int> rows;
    for (const QString& path : paths) {
        const auto known = m_rowOfPath.constFind(path);
        if (known != m_rowOfPath.cend())
            rows.append(known.value());
    }
    if (rows.isEmpty())
        return;
    // Sorted and free of duplicates, so the compaction below meets them in one pass through next,
    // and the proxy's binary search in sourceRowsDropped can rely on them.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The layout signals name only the All-scripts group; ShelfFilter takes layoutAboutToBeChanged
    // as the start of a layout change that rowsDropped and layoutChanged complete.
    const QModelIndex group = groupIndex(AllGroup);
    // One change for the whole batch: a removal of each row on its own moves every row after
    // it, twenty thousand times for a deleted tree.
    emit layoutAboutToBeChanged({QPersistentModelIndex(group)});
    QVector<ShelfScript>& all = m_groups[AllGroup];
    const auto count = static_cast<int>(all.size());
    // Maps each old row to its new row, with -1 for a removed one.
    std::vector<int> newRow(static_cast<std::size_t>(count), -1);
    int kept = 0;
    qsizetype next = 0;
    // Compaction in place: with 5 rows and rows {1,3} removed, rows 0, 2 and 4 become 0, 1 and 2,
    // and newRow is {0,-1,1,-1,2}.
    for (int row = 0; row < count; ++row) {
        if (next < rows.size() && rows[next] == row) {
            ++next;
            m_rowOfPath.remove(all[row].path);
            m_unlistedCount -= int(all[row].unlisted);
            continue;
        }
        newRow[static_cast<std::size_t>(row)] = kept;
        if (kept != row) {
            all[kept] = std::move(all[row]);
            // A row that moved up gets its new number under its path; the paths of removed rows
            // were taken out above.
            m_rowOfPath[all[kept].path] = kept;
        }
        ++kept;
    }
    all.resize(kept);
    // Sent after the rows are compacted but before persistent indexes move, so the proxy renumbers
    // its lists inside the layout change it opened.
    emit rowsDropped(AllGroup, rows);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        // Only indexes under All scripts move; headings and Recent rows keep their row, and an
        // index of a removed row becomes invalid.
        const bool inAll = index.internalId() == static_cast<quintptr>(AllGroup + 1);
        const int moved = inAll ? newRow[static_cast<std::size_t>(index.row())] : index.row();
        after.append(moved < 0 ? QModelIndex()
                               : createIndex(moved, index.column(), index.internalId()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({QPersistentModelIndex(group)});
}

void ShelfModel::clearScripts()
{
    QVector<ShelfScript>& all = m_groups[AllGroup];
    // Nothing to remove, so no signals are sent.
    if (all.isEmpty())
        return;
    beginRemoveRows(groupIndex(AllGroup), 0, static_cast<int>(all.size()) - 1);
    // A hundred thousand rows are millions of strings to free: that is done off this thread,
    // so that F5 on a large folder does not hold the window. Their texts are shared by count,
    // which any thread may drop.
    QThreadPool::globalInstance()->start(
        [gone = std::exchange(all, {}), paths = std::exchange(m_rowOfPath, {})]() mutable {
            // gone and paths took the rows and the path index by std::exchange, so all and
            // m_rowOfPath are already empty when endRemoveRows tells the views.
            gone.clear();
            paths.clear();
        });
    // No rows remain, so no unlisted ones do either.
    m_unlistedCount = 0;
    endRemoveRows();
}

void ShelfModel::setRecent(const QVector<ShelfScript>& scripts)
{
    QVector<ShelfScript>& recent = m_groups[RecentGroup];
    // The old list is removed and the new one inserted in two steps; an empty new list leaves
    // Recent empty, with only the removal sent.
    if (!recent.isEmpty()) {
        beginRemoveRows(groupIndex(RecentGroup), 0, static_cast<int>(recent.size()) - 1);
        recent.clear();
        endRemoveRows();
    }
    if (scripts.isEmpty())
        return;
    beginInsertRows(groupIndex(RecentGroup), 0, static_cast<int>(scripts.size()) - 1);
    recent = scripts;
    endInsertRows();
}

ShelfFilter::ShelfFilter(ShelfModel* model, QObject* parent)
    : QAbstractProxyModel(parent), m_model(model)
{
    QAbstractProxyModel::setSourceModel(model);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ShelfFilter::sourceRowsInserted);
    // rowsAboutToBeRemoved opens a layout change that rowsRemoved closes; removeScripts does the
    // same through layoutAboutToBeChanged, rowsDropped and layoutChanged, with a list of rows
    // instead of a range.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &ShelfFilter::sourceRowsAboutToBeRemoved);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ShelfFilter::sourceRowsRemoved);
    connect(model, &QAbstractItemModel::dataChanged, this, &ShelfFilter::sourceDataChanged);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginLayout(); });
    connect(model, &ShelfModel::rowsDropped, this, &ShelfFilter::sourceRowsDropped);
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { endLayout(); });
    // A reset rebuilds every list from scratch between the proxy's own begin and end of reset.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        endResetModel();
    });
    // The model may already hold rows when the filter is made.
    rebuild();
}

void ShelfFilter::rebuild()
{
    // Saved filter results hold row numbers of the old lists, so they are dropped.
    m_savedFilters.clear();
    for (int group = 0; group < 2; ++group) {
        Rows& rows = m_rows[group];
        rows.order.resize(static_cast<std::size_t>(m_model->scriptCount(ShelfModel::Group(group))));
        // Order starts as the source order 0..n-1; sortGroup changes it only for All scripts.
        std::iota(rows.order.begin(), rows.order.end(), 0);
        sortGroup(group);
        filterGroup(group, false);
    }
}

bool ShelfFilter::accepted(int group, int sourceRow) const
{
    // With no words, every script passes.
    return m_words.isEmpty() ||
           matchesAllWords(m_model->scripts(ShelfModel::Group(group))[sourceRow], m_words);
}

bool ShelfFilter::before(int a, int b) const
{
    // Rows are always looked up in All scripts; sortGroup and the comparisons in
    // sourceRowsInserted and sourceDataChanged use this only for that group.
    const QVector<ShelfScript>& all = m_model->scripts(ShelfModel::AllGroup);
    const ShelfScript& x = all[a];
    const ShelfScript& y = all[b];
    // Case-insensitive, so "Emp" and "emp" compare equal and fall through to the tie-break below.
    const auto byText = [](const QString& p, const QString& q) {
        return p.compare(q, Qt::CaseInsensitive);
    };
    int order = 0;
    switch (m_sortColumn) {
    case ShelfModel::NameColumn:
        order = byText(x.name, y.name);
        break;
    case ShelfModel::FolderColumn:
        order = byText(x.folder, y.folder);
        break;
    case ShelfModel::CountColumn: {
        // A refused script counts as -1, so in ascending order it comes before every real count, 0
        // included.
        const int p = x.refused() ? -1 : x.paramCount;
        const int q = y.refused() ? -1 : y.paramCount;
        order = p < q ? -1 : p > q ? 1 : 0;
        break;
    }
    case ShelfModel::ParametersColumn:
        order = byText(x.parameters, y.parameters);
        break;
    case ShelfModel::RemarkColumn:
        order = byText(x.refused() ? x.refusal : x.firstRemark(),
                       y.refused() ? y.refusal : y.firstRemark());
        break;
    case ShelfModel::SpoolColumn:
        order = byText(x.spoolFile, y.spoolFile);
        break;
    default:
        break;
    }
    // Descending turns only the key around: order > 0 then puts the larger key first.
    if (order != 0)
        return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
    // Equal keys keep the order the scripts came in, either way: the order is total, so a
    // script's place is found by a binary search.
    return a < b;
}

void ShelfFilter::sortGroup(int group)
{
    // "Recent" keeps its own order, newest first, whatever the column.
    if (group != ShelfModel::AllGroup)
        return;
    std::vector<int>& order = m_rows[group].order;
    // A negative column means no sort, so rows stay in the order the model holds them.
    if (m_sortColumn < 0)
        std::sort(order.begin(), order.end());
    else
        std::sort(order.begin(), order.end(), [this](int a, int b) { return before(a, b); });
}

void ShelfFilter::filterGroup(int group, bool narrowing)
{
    Rows& rows = m_rows[group];
    // Narrowing: what the new words let through is among what the old ones did.
    const std::vector<int> from = narrowing ? std::move(rows.shown) : rows.order;
    rows.shown.clear();
    for (const int row : from) {
        if (accepted(group, row))
            rows.shown.push_back(row);
    }
    // The inverse maps are rebuilt at the next lookup, not here.
    rows.stale = true;
}

int ShelfFilter::groupAtRow(int row) const
{
    if (row < 0)
        return -1;
    // Top-level proxy rows are only the groups shown: with Recent hidden, row 0 is All scripts;
    // with both shown, row 1 counts down past Recent and lands on All scripts.
    for (int group = 0; group < 2; ++group) {
        if (groupShown(group) && row-- == 0)
            return group;
    }
    return -1;
}

int ShelfFilter::rowOfGroup(int group) const
{
    if (!groupShown(group))
        return -1;
    // All scripts sits at row 1 only when Recent is shown above it.
    return group == ShelfModel::AllGroup && groupShown(ShelfModel::RecentGroup) ? 1 : 0;
}

void ShelfFilter::updatePlaces(int group) const
{
    const Rows& rows = m_rows[group];
    if (!rows.stale)
        return;
    // This runs inside const lookups; the maps are caches of shown and order and are rebuilt only
    // when stale.
    const auto count = static_cast<std::size_t>(m_model->scriptCount(ShelfModel::Group(group)));
    // Example: shown {4,1} with 5 source rows gives rowOfSource {-1,1,-1,-1,0}; a source not
    // listed keeps -1, and any entry past count is skipped.
    const auto fill = [count](const std::vector<int>& list, std::vector<int>& at) {
        at.assign(count, -1);
        for (std::size_t place = 0; place < list.size(); ++place) {
            const auto source = static_cast<std::size_t>(list[place]);
            if (source < count)
                at[source] = static_cast<int>(place);
        }
    };
    fill(rows.shown, rows.rowOfSource);
    fill(rows.order, rows.placeOfSource);
    rows.stale = false;
}

int ShelfFilter::shownRowOf(int group, int sourceRow) const
{
    updatePlaces(group);
    const std::vector<int>& at = m_rows[group].rowOfSource;
    // A row that is out of range or not shown gives -1.
    return sourceRow < 0 || static_cast<std::size_t>(sourceRow) >= at.size()
               ? -1
               : at[static_cast<std::size_t>(sourceRow)];
}

int ShelfFilter::placeOf(int group, int sourceRow) const
{
    updatePlaces(group);
    const std::vector<int>& at = m_rows[group].placeOfSource;
    return sourceRow < 0 || static_cast<std::size_t>(sourceRow) >= at.size()
               ? -1
               : at[static_cast<std::size_t>(sourceRow)];
}

QModelIndex ShelfFilter::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid())
        return {};
    // Internal id 0 is a heading, whose proxy row becomes a group according to which groups are
    // shown.
    if (proxyIndex.internalId() == 0) {
        const int group = groupAtRow(proxyIndex.row());
        return group < 0 ? QModelIndex() : m_model->index(group, proxyIndex.column());
    }
    const int group = static_cast<int>(proxyIndex.internalId()) - 1;
    const std::vector<int>& shown = m_rows[group].shown;
    // A row past the shown list gives an invalid index.
    if (proxyIndex.row() >= static_cast<int>(shown.size()))
        return {};
    return m_model->index(shown[static_cast<std::size_t>(proxyIndex.row())], proxyIndex.column(),
                          m_model->groupIndex(ShelfModel::Group(group)));
}

QModelIndex ShelfFilter::mapFromSource(const QModelIndex& sourceIndex) const
{
    // Indexes of any other model are refused.
    if (!sourceIndex.isValid() || sourceIndex.model() != m_model)
        return {};
    const QModelIndex groupOfSource = sourceIndex.parent();
    if (!groupOfSource.isValid()) {
        // The heading of a hidden group maps to no proxy index.
        const int row = rowOfGroup(sourceIndex.row());
        return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column(), quintptr(0));
    }
    const int group = groupOfSource.row();
    // A script that is filtered out has no proxy row.
    const int row = shownRowOf(group, sourceIndex.row());
    return row < 0 ? QModelIndex()
                   : createIndex(row, sourceIndex.column(), static_cast<quintptr>(group + 1));
}

QModelIndex ShelfFilter::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ShelfModel::ColumnCount)
        return {};
    // Proxy ids mirror the model's: 0 for a heading, group plus one for a script; only the
    // headings' rows differ, because a hidden group takes no row.
    if (!parent.isValid())
        return groupAtRow(row) < 0 ? QModelIndex() : createIndex(row, column, quintptr(0));
    if (parent.internalId() != 0 || parent.column() != 0)
        return {};
    // The parent's proxy row is turned back into its group.
    const int group = groupAtRow(parent.row());
    if (group < 0 || row >= static_cast<int>(m_rows[group].shown.size()))
        return {};
    return createIndex(row, column, static_cast<quintptr>(group + 1));
}

QModelIndex ShelfFilter::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    const int row = rowOfGroup(static_cast<int>(child.internalId()) - 1);
    return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr(0));
}

QModelIndex ShelfFilter::sibling(int row, int column, const QModelIndex& index) const
{
    // Row and column are proxy positions under the proxy parent of index.
    return this->index(row, column, parent(index));
}

int ShelfFilter::rowCount(const QModelIndex& parent) const
{
    // Headings are counted only for the groups shown.
    if (!parent.isValid())
        return int(groupShown(ShelfModel::RecentGroup)) + int(groupShown(ShelfModel::AllGroup));
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    const int group = groupAtRow(parent.row());
    return group < 0 ? 0 : static_cast<int>(m_rows[group].shown.size());
}

int ShelfFilter::columnCount(const QModelIndex&) const
{
    return ShelfModel::ColumnCount;
}

bool ShelfFilter::hasChildren(const QModelIndex& parent) const
{
    // Follows rowCount, so a parent with no rows shown has no children.
    return rowCount(parent) > 0;
}

QVariant ShelfFilter::headerData(int section, Qt::Orientation orientation, int role) const
{
    return m_model->headerData(section, orientation, role);
}

const ShelfScript* ShelfFilter::script(const QModelIndex& index) const
{
    return m_model->script(mapToSource(index));
}

void ShelfFilter::setFilterText(const QString& text)
{
    QStringList words = filterWords(text);
    // Words that are the same after filterWords leave the rows as they are.
    if (words == m_words)
        return;
    // Each old word inside a new one: no row comes back, only the rows shown are looked at.
    const bool narrowing = std::all_of(m_words.cbegin(), m_words.cend(), [&](const QString& old) {
        return std::any_of(words.cbegin(), words.cend(),
                           [&](const QString& word) { return word.contains(old); });
    });
    beginLayout();
    // A key taken back brings back words typed a moment ago: the rows they showed, unless the
    // rows changed since.
    const auto same = [](const QStringList& words) {
        return [&words](const SavedFilter& saved) { return saved.words == words; };
    };
    // The current words go in as the newest entry, replacing an older save of the same words; past
    // kSavedFilters entries, the oldest is dropped.
    std::erase_if(m_savedFilters, same(m_words));
    m_savedFilters.push_back({m_words, {m_rows[0].shown, m_rows[1].shown}});
    if (m_savedFilters.size() > kSavedFilters)
        m_savedFilters.erase(m_savedFilters.begin());
    m_words = std::move(words);
    // Example: typing "a" and then "ab" saves the rows for "a"; taking back the "b" finds them and
    // restores them without filtering.
    const auto saved = std::find_if(m_savedFilters.begin(), m_savedFilters.end(), same(m_words));
    for (int group = 0; group < 2; ++group) {
        if (saved != m_savedFilters.end()) {
            // The saved lists are moved out, which is why their entry is erased below.
            m_rows[group].shown = std::move(saved->shown[group]);
            m_rows[group].stale = true;
        } else {
            filterGroup(group, narrowing);
        }
    }
    if (saved != m_savedFilters.end())
        m_savedFilters.erase(saved);
    endLayout();
}

void ShelfFilter::sort(int column, Qt::SortOrder order)
{
    // The same column and order change nothing.
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    beginLayout();
    // Saved results are in the old order, so they are dropped.
    m_savedFilters.clear();
    m_sortColumn = column;
    m_sortOrder = order;
    sortGroup(ShelfModel::AllGroup);
    // Refiltered from the new order rather than resorting shown, which keeps shown a sublist of
    // order.
    filterGroup(ShelfModel::AllGroup, false);
    endLayout();
}

void ShelfFilter::beginLayout()
{
    // Nested calls only count; the outermost pair alone signals and moves persistent indexes.
    if (m_layoutDepth++ > 0)
        return;
    emit layoutAboutToBeChanged();
    // Each persistent proxy index is kept with its source index, mapped now while the lists still
    // match the view; the source's own persistent indexes then follow any removal in between.
    m_layoutProxy = persistentIndexList();
    m_layoutSource.clear();
    m_layoutSource.reserve(m_layoutProxy.size());
    for (const QModelIndex& index : std::as_const(m_layoutProxy))
        m_layoutSource.append(QPersistentModelIndex(mapToSource(index)));
}

void ShelfFilter::endLayout()
{
    // An end without a begin is ignored, and inner ends only count down.
    if (m_layoutDepth == 0 || --m_layoutDepth > 0)
        return;
    QModelIndexList after;
    after.reserve(m_layoutSource.size());
    // Mapped through the new lists, so a source row that was removed or filtered out gives an
    // invalid proxy index.
    for (const QPersistentModelIndex& source : std::as_const(m_layoutSource))
        after.append(mapFromSource(source));
    changePersistentIndexList(m_layoutProxy, after);
    m_layoutProxy.clear();
    m_layoutSource.clear();
    emit layoutChanged();
}

void ShelfFilter::sourceRowsInserted(const QModelIndex& parent, int first, int last)
{
    // Saved results hold the old row numbers, so they are dropped.
    m_savedFilters.clear();
    // Headings added at the top level are not tracked here.
    if (!parent.isValid())
        return;
    const int group = parent.row();
    Rows& rows = m_rows[group];
    const int count = last - first + 1;
    beginLayout();
    // Rows in the middle move those after them down; the model adds at the end.
    for (int& row : rows.order) {
        if (row >= first)
            row += count;
    }
    for (int& row : rows.shown) {
        if (row >= first)
            row += count;
    }
    // The new source rows, from first to last.
    std::vector<int> added(static_cast<std::size_t>(count));
    std::iota(added.begin(), added.end(), first);
    // When unsorted or in Recent, order is ascending, so upper_bound of first - 1 puts the run
    // right after the rows below it. Example: order {0,1,2,3} with rows 2 and 3 inserted is
    // shifted to {0,1,4,5}, then {2,3} goes in after 1, giving {0,1,2,3,4,5}.
    if (group == ShelfModel::AllGroup && m_sortColumn >= 0) {
        // The batch sorted on its own, then each of its rows placed by a binary search: the
        // rows there are are copied in runs, never compared one by one.
        const auto less = [this](int a, int b) { return before(a, b); };
        std::sort(added.begin(), added.end(), less);
        rows.order = mergedInto(rows.order, added, less);
        std::vector<int> passed;
        // Only the new rows are tested against the words; rows already shown keep their verdict.
        for (const int row : added) {
            if (accepted(group, row))
                passed.push_back(row);
        }
        rows.shown = mergedInto(rows.shown, passed, less);
    } else {
        // Unsorted, or "Recent": in the model's order.
        rows.order.insert(std::upper_bound(rows.order.begin(), rows.order.end(), first - 1),
                          added.begin(), added.end());
        // shown is refiltered in full from the new order.
        filterGroup(group, false);
    }
    rows.stale = true;
    endLayout();
}

void ShelfFilter::sourceRowsAboutToBeRemoved(const QModelIndex& parent, int, int)
{
    // Only script rows count; the layout change is closed in sourceRowsRemoved.
    if (parent.isValid())
        beginLayout();
}

void ShelfFilter::sourceRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (!parent.isValid())
        return;
    // The range becomes a sorted list and is renumbered the same way removeScripts's batches are.
    QVector<int> rows(last - first + 1);
    std::iota(rows.begin(), rows.end(), first);
    sourceRowsDropped(parent.row(), rows);
    endLayout();
}

void ShelfFilter::sourceRowsDropped(int group, const QVector<int>& dropped)
{
    // Saved results hold old row numbers, so they are dropped.
    m_savedFilters.clear();
    // Each row that stays is numbered down by the rows dropped before it.
    Rows& rows = m_rows[group];
    const auto renumber = [&](std::vector<int>& list) {
        std::size_t kept = 0;
        for (const int row : list) {
            // dropped must be sorted, because lower_bound both finds a dropped row and counts the
            // dropped rows below a kept one. Example: dropped {1,3} turns the list {4,0,2,1} into
            // {2,0,1}; relative order is kept, so order stays sorted and shown stays a filtered
            // sublist.
            const auto below = std::lower_bound(dropped.cbegin(), dropped.cend(), row);
            if (below != dropped.cend() && *below == row)
                continue;
            list[kept++] = row - static_cast<int>(below - dropped.cbegin());
        }
        list.resize(kept);
    };
    renumber(rows.order);
    renumber(rows.shown);
    rows.stale = true;
}

void ShelfFilter::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                    const QList<int>& roles)
{
    const QModelIndex groupOfSource = topLeft.parent();
    // Changes to a heading's data are not tracked.
    if (!groupOfSource.isValid())
        return;
    m_savedFilters.clear();
    const int group = groupOfSource.row();
    Rows& rows = m_rows[group];
    std::vector<int> moved;
    std::vector<int> shownChanged;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int shownAt = shownRowOf(group, row);
        // A row can stay put only if its filter verdict is unchanged.
        bool inPlace = accepted(group, row) == (shownAt >= 0);
        // When sorted, the row must also still fall between its neighbours in order; placeOf reads
        // maps built from order before any row moves.
        if (inPlace && group == ShelfModel::AllGroup && m_sortColumn >= 0) {
            // Still between its neighbours in the full order?
            const int place = placeOf(group, row);
            const auto last = static_cast<int>(rows.order.size()) - 1;
            const auto at = [&](int p) { return rows.order[static_cast<std::size_t>(p)]; };
            // The first and the last place need only one neighbour.
            inPlace = place >= 0 && (place == 0 || before(at(place - 1), row)) &&
                      (place == last || before(row, at(place + 1)));
        }
        if (!inPlace)
            moved.push_back(row);
        else if (shownAt >= 0)
            shownChanged.push_back(shownAt);
    }
    // One change to the view too, over the rows shown that changed in place.
    if (!shownChanged.empty()) {
        // One signal spans from the lowest to the highest shown row that changed, so rows in
        // between are included even if unchanged.
        const auto [first, last] = std::minmax_element(shownChanged.begin(), shownChanged.end());
        const auto parentRow = static_cast<quintptr>(group + 1);
        emit dataChanged(createIndex(*first, topLeft.column(), parentRow),
                         createIndex(*last, bottomRight.column(), parentRow), roles);
    }
    if (moved.empty())
        return;
    beginLayout();
    for (const int row : moved) {
        // Each moved row is taken out and put back by a binary search: under the current sort for
        // All scripts, by source row when unsorted or in Recent.
        rows.order.erase(std::find(rows.order.begin(), rows.order.end(), row));
        const auto less = [this, group](int a, int b) {
            return group == ShelfModel::AllGroup && m_sortColumn >= 0 ? before(a, b) : a < b;
        };
        rows.order.insert(std::lower_bound(rows.order.begin(), rows.order.end(), row, less), row);
    }
    // A moved row may now pass or fail the words, so shown is rebuilt from order.
    filterGroup(group, false);
    endLayout();
}

} // namespace tavrel
