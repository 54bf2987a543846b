/*
 * Holds the day's rows as a flat list model in which a row is recognised by its id. update takes a
 * whole new list and reaches it through single removals, moves and insertions, while updateRow
 * refreshes one row in place; both leave changed contents to replace, which stores the row and
 * signals the change. Views can thus keep the items of rows that stay instead of rebuilding the
 * list.
 */
#include "entries_model.h"

#include "view_rules.h"

#include <QColor>

namespace tallyfern {

int EntriesModel::rowCount(const QModelIndex &parent) const
{
    // Rows hang under the invalid root index, and a row itself has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EntriesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EntryRowModel &row = m_rows.at(index.row());
    switch (role) {
    case EntryIdRole: return row.id;
    case ProjectNameRole: return row.projectName;
    case ClientNameRole: return row.clientName;
    case DurationLabelRole: return row.durationLabel;
    case EarningsRole: return row.earnings;
    case IsActiveRole: return row.isActive;
    case IsLastRole: return row.isLast;
    case ColorRole: return resolveProjectColor(row.color);
    case EditTextRole: return durationEditText(row.durationSeconds);
    case DurationSecondsRole: return row.durationSeconds;
    }
    return {};
}

QHash<int, QByteArray> EntriesModel::roleNames() const
{
    return {{EntryIdRole, "entryId"},         {ProjectNameRole, "projectName"}, {ClientNameRole, "clientName"},
            {DurationLabelRole, "durationLabel"}, {EarningsRole, "earnings"},      {IsActiveRole, "isActive"},
            {IsLastRole, "isLast"},           {ColorRole, "color"},             {EditTextRole, "editText"},
            {DurationSecondsRole, "durationSeconds"}};
}

// For example, [A, B, C] becoming [C, A, D] loses B, moves C from 1 to 0, finds A in place and
// inserts D at 2. After step i the first i + 1 rows match the new list. The ids in rows have to be
// distinct, since a row is found by its id alone.
void EntriesModel::update(const QList<EntryRowModel> &rows)
{
    QSet<QString> kept;
    kept.reserve(rows.size());
    for (const EntryRowModel &row : rows)
        kept.insert(row.id);
    // Runs from the end, so a removal does not shift the rows still to be checked.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!kept.contains(m_rows.at(i).id)) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // Row by row: the row in place stays, a listed row moves up to its place, a new one is inserted.
    // Rows mostly keep their order, so the search ends at once.
    for (int i = 0; i < int(rows.size()); ++i) {
        const EntryRowModel &row = rows.at(i);
        if (i < int(m_rows.size()) && m_rows.at(i).id == row.id) {
            replace(i, row);
            continue;
        }
        int from = -1;
        for (int j = i + 1; j < int(m_rows.size()); ++j) {
            if (m_rows.at(j).id == row.id) {
                from = j;
                break;
            }
        }
        if (from >= 0) {
            // from lies past i here, so i is both the destination beginMoveRows expects and the
            // final index for move.
            beginMoveRows({}, from, from, {}, i);
            m_rows.move(from, i);
            endMoveRows();
            replace(i, row);
        } else {
            beginInsertRows({}, i, i);
            m_rows.insert(i, row);
            endInsertRows();
        }
    }
}

// An id that is not in the model is ignored, not inserted.
void EntriesModel::updateRow(const EntryRowModel &row)
{
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (m_rows.at(i).id == row.id) {
            replace(i, row);
            return;
        }
    }
}

void EntriesModel::replace(int index, const EntryRowModel &row)
{
    EntryRowModel &current = m_rows[index];
    if (current == row)
        return;
    QList<int> roles;
    if (current.projectName != row.projectName)
        roles << ProjectNameRole;
    if (current.clientName != row.clientName)
        roles << ClientNameRole;
    if (current.durationLabel != row.durationLabel)
        roles << DurationLabelRole;
    if (current.durationSeconds != row.durationSeconds)
        roles << EditTextRole;
    if (current.earnings != row.earnings)
        roles << EarningsRole;
    if (current.isActive != row.isActive)
        roles << IsActiveRole;
    if (current.isLast != row.isLast)
        roles << IsLastRole;
    if (current.color != row.color)
        roles << ColorRole;
    // Stored before the signal, because views read data() while dataChanged is being delivered.
    current = row;
    if (!roles.isEmpty())
        emit dataChanged(this->index(index), this->index(index), roles);
}

}  // namespace tallyfern
