#pragma once

#include "balance/balancelist.h"

#include <QAbstractTableModel>

namespace balance::ui {

// A balance list as the pages show it: one row per record, the kind's columns, numbers
// right-aligned. The cells are made when the view asks for them, so a long balance is shown
// at once.
class BalanceListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    BalanceListModel(const BalanceList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QList<ListColumn> &columns() const { return m_columns; }

private:
    const BalanceList &m_list;
    QList<ListColumn> m_columns;
};

} // namespace balance::ui
