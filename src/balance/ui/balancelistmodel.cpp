/*
 * Presents one BalanceList as a flat Qt table model. Cell text is derived on each view request
 * through listCells, and captions and alignment come from listColumns. The model keeps a reference
 * to the list, so the list must outlive it.
 */
#include "balance/ui/balancelistmodel.h"

namespace balance::ui {

BalanceListModel::BalanceListModel(const BalanceList &list, QObject *parent)
    : QAbstractTableModel(parent), m_list(list), m_columns(listColumns(list.kind))
{
}

int BalanceListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent asks for a child level, which this flat table never has.
    return parent.isValid() ? 0 : int(m_list.items.size());
}

int BalanceListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant BalanceListModel::data(const QModelIndex &index, int role) const
{
    // Out-of-range indexes give an empty QVariant instead of reading past the items or the
    // columns.
    if (!index.isValid() || index.row() >= m_list.items.size() || index.column() >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return listCells(m_list, m_list.items.at(index.row())).value(index.column());
    if (role == Qt::TextAlignmentRole && m_columns.at(index.column()).alignRight)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant BalanceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and unknown sections get no data.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns.at(section).caption;
    if (role == Qt::TextAlignmentRole && m_columns.at(section).alignRight)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

} // namespace balance::ui
