#include "app/shelf/ShelfModel.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPalette>
#include <algorithm>

namespace tavrel {

namespace {

// A script row's internal id is its group plus one; a group's own row has 0.
constexpr quintptr kGroupRow = 0;

} // namespace

ShelfModel::ShelfModel(QObject* parent) : QAbstractItemModel(parent) {}

QModelIndex ShelfModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    if (!parent.isValid())
        return row < 2 ? createIndex(row, column, kGroupRow) : QModelIndex();
    if (parent.internalId() != kGroupRow || row >= m_groups[parent.row()].size())
        return {};
    return createIndex(row, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex ShelfModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kGroupRow)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupRow);
}

int ShelfModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return 2;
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
    if (!index.isValid() || index.internalId() == kGroupRow)
        return nullptr;
    const QVector<ShelfScript>& group = m_groups[index.internalId() - 1];
    return index.row() < group.size() ? &group[index.row()] : nullptr;
}

QVariant ShelfModel::cell(const ShelfScript& script, int column) const
{
    switch (column) {
    case NameColumn:
        return script.name;
    case FolderColumn:
        // Kept with "/" for sorting and filtering; shown as the system writes folders.
        return QDir::toNativeSeparators(script.folder);
    case CountColumn:
        return script.refused() ? QVariant() : QVariant(script.paramCount);
    case ParametersColumn:
        return script.parameters;
    case RemarkColumn:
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
    const ShelfScript* shown = script(index);
    if (!shown)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cell(*shown, index.column());
    case Qt::ToolTipRole:
        return shown->refused() ? shown->refusal : QVariant();
    case Qt::ForegroundRole:
        // Greyed as a disabled item, but still selectable: the detail pane tells why.
        if (shown->refused())
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == CountColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags ShelfModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == kGroupRow)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant ShelfModel::headerData(int section, Qt::Orientation orientation, int role) const
{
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
    QVector<ShelfScript>& all = m_groups[AllGroup];
    QVector<const ShelfScript*> added;
    // A script twice in one batch is one row, in its later state.
    QHash<QString, qsizetype> addedAt;
    for (const ShelfScript& script : scripts) {
        const auto known = m_rowOfPath.constFind(script.path);
        if (known == m_rowOfPath.cend()) {
            const auto twice = addedAt.constFind(script.path);
            if (twice != addedAt.cend()) {
                added[twice.value()] = &script;
                continue;
            }
            addedAt.insert(script.path, added.size());
            added.append(&script);
            continue;
        }
        all[known.value()] = script;
        const QModelIndex group = groupIndex(AllGroup);
        emit dataChanged(index(known.value(), 0, group),
                         index(known.value(), ColumnCount - 1, group));
    }
    if (!added.isEmpty()) {
        const int first = static_cast<int>(all.size());
        beginInsertRows(groupIndex(AllGroup), first, first + static_cast<int>(added.size()) - 1);
        for (const ShelfScript* script : std::as_const(added)) {
            m_rowOfPath.insert(script->path, static_cast<int>(all.size()));
            all.append(*script);
        }
        endInsertRows();
    }
    // A script that is also among the recent ones shows its new state there too.
    QVector<ShelfScript>& recent = m_groups[RecentGroup];
    if (recent.isEmpty())
        return;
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
    std::sort(rows.begin(), rows.end(), std::greater<>());
    QVector<ShelfScript>& all = m_groups[AllGroup];
    for (const int row : std::as_const(rows)) {
        beginRemoveRows(groupIndex(AllGroup), row, row);
        m_rowOfPath.remove(all[row].path);
        all.remove(row);
        endRemoveRows();
    }
    for (int row = rows.back(); row < all.size(); ++row)
        m_rowOfPath.insert(all[row].path, row);
}

void ShelfModel::clearScripts()
{
    QVector<ShelfScript>& all = m_groups[AllGroup];
    if (all.isEmpty())
        return;
    beginRemoveRows(groupIndex(AllGroup), 0, static_cast<int>(all.size()) - 1);
    all.clear();
    m_rowOfPath.clear();
    endRemoveRows();
}

void ShelfModel::setRecent(const QVector<ShelfScript>& scripts)
{
    QVector<ShelfScript>& recent = m_groups[RecentGroup];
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
    : QSortFilterProxyModel(parent), m_model(model)
{
    setSourceModel(model);
    // A group shows while one of its scripts does.
    setRecursiveFilteringEnabled(true);
}

void ShelfFilter::setFilterText(const QString& text)
{
    QStringList words = filterWords(text);
    if (words == m_words)
        return;
    m_words = std::move(words);
    invalidateFilter();
}

const ShelfScript* ShelfFilter::script(const QModelIndex& index) const
{
    return m_model->script(mapToSource(index));
}

bool ShelfFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!sourceParent.isValid())
        return false;
    const auto group = static_cast<ShelfModel::Group>(sourceParent.row());
    return matchesAllWords(m_model->scripts(group)[sourceRow], m_words);
}

bool ShelfFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // "Recent" stays above "All scripts", and the recent scripts newest first, in either order.
    if (!left.parent().isValid() || left.parent().row() == ShelfModel::RecentGroup) {
        const bool less = left.row() < right.row();
        return sortOrder() == Qt::AscendingOrder ? less : !less;
    }
    // On the scripts themselves, not on the cells' variants: the filter sorts again whatever a
    // keystroke brings back, and ten thousand rows take a few milliseconds this way.
    const ShelfScript* a = m_model->script(left);
    const ShelfScript* b = m_model->script(right);
    if (!a || !b)
        return false;
    const auto byText = [](const QString& x, const QString& y) {
        return x.compare(y, Qt::CaseInsensitive) < 0;
    };
    switch (left.column()) {
    case ShelfModel::NameColumn:
        return byText(a->name, b->name);
    case ShelfModel::FolderColumn:
        return byText(a->folder, b->folder);
    case ShelfModel::CountColumn:
        return (a->refused() ? -1 : a->paramCount) < (b->refused() ? -1 : b->paramCount);
    case ShelfModel::ParametersColumn:
        return byText(a->parameters, b->parameters);
    case ShelfModel::RemarkColumn:
        return byText(a->refused() ? a->refusal : a->firstRemark(),
                      b->refused() ? b->refusal : b->firstRemark());
    case ShelfModel::SpoolColumn:
        return byText(a->spoolFile, b->spoolFile);
    default:
        return false;
    }
}

} // namespace tavrel
