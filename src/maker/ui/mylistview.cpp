#include "maker/ui/mylistview.h"

#include <QHeaderView>

namespace maker {

MYLISTVIEW::MYLISTVIEW(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setColumnCount(0);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_clicked = columnName(column);
        emit columnClicked(m_clicked);
    });
}

void MYLISTVIEW::ADDCOLUMN(const QString &name, const QString &caption, int width)
{
    const int column = static_cast<int>(m_names.size());
    m_names.append(name);
    setColumnCount(column + 1);
    headerItem()->setText(column, caption);
    if (width > 0)
        setColumnWidth(column, width);
}

int MYLISTVIEW::columnIndex(const QString &name) const
{
    return static_cast<int>(m_names.indexOf(name));
}

QString MYLISTVIEW::columnName(int column) const
{
    return m_names.value(column);
}

QString MYLISTVIEW::CAPTION(const QString &column) const
{
    const int index = columnIndex(column);
    return index < 0 ? QString() : headerItem()->text(index);
}

void MYLISTVIEW::SETCAPTION(const QString &column, const QString &caption)
{
    const int index = columnIndex(column);
    if (index >= 0)
        headerItem()->setText(index, caption);
}

void MYLISTVIEW::SAVECAPTION()
{
    m_savedCaptions.clear();
    for (int column = 0; column < columnCount(); ++column)
        m_savedCaptions.append(headerItem()->text(column));
}

void MYLISTVIEW::RESTORECAPTION()
{
    for (int column = 0; column < columnCount() && column < m_savedCaptions.size(); ++column)
        headerItem()->setText(column, m_savedCaptions.at(column));
}

int MYLISTVIEW::COLUMNWIDTH(const QString &column) const
{
    const int index = columnIndex(column);
    return index < 0 ? 0 : columnWidth(index);
}

void MYLISTVIEW::SETCOLUMNWIDTH(const QString &column, int width)
{
    const int index = columnIndex(column);
    if (index >= 0)
        setColumnWidth(index, width);
}

void MYLISTVIEW::AUTOSIZE()
{
    for (int column = 0; column < columnCount(); ++column)
        resizeColumnToContents(column);
}

void MYLISTVIEW::SORTITEMS(const QString &column, Qt::SortOrder order)
{
    const int index = columnIndex(column);
    if (index >= 0)
        sortItems(index, order);
}

} // namespace maker
