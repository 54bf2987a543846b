#pragma once
// The selected day's rows for the day list, keyed by entry id: a refresh moves, inserts and removes
// rows instead of resetting them, so a row's delegate (and an edit or menu open on it) follows its
// entry; a tick changes only the running row's roles.

#include "derived_figures.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

class EntriesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("EntriesModel is filled by the panel's root")
public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        ProjectNameRole,
        ClientNameRole,
        DurationLabelRole,
        EarningsRole,
        IsActiveRole,
        IsLastRole,
        ColorRole,     // the stored colour resolved to a colour
        EditTextRole,  // what a duration edit starts from: "1:05"
        DurationSecondsRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows to `rows`, in their order, keeping every row whose entry stays.
    void update(const QList<EntryRowModel> &rows);
    // Replaces the row of the same entry, if listed.
    void updateRow(const EntryRowModel &row);

private:
    void replace(int index, const EntryRowModel &row);

    QList<EntryRowModel> m_rows;
};

}  // namespace tallyfern
