/*
 * A flat QTreeWidget list whose columns are addressed by name: m_names holds one name per column,
 * in column order, so a name's index in it is the column index. Name lookups go through
 * columnIndex(), and every name-based method ignores an unknown name. A header click stores the
 * column's name and emits columnClicked(). AUTOSIZE() tries a fast width from plainTextWidth(),
 * which uses WidestTexts, and lets Qt lay out every item only when that gives nothing.
 */
#include "maker/ui/mylistview.h"

#include "maker/ui/widesttexts.h"

#include <QHeaderView>
#include <QStyle>

#include <algorithm>

namespace maker {

MYLISTVIEW::MYLISTVIEW(QWidget *parent) : QTreeWidget(parent)
{
    // No root decoration keeps the list flat, with no indent for expand marks.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    // Starting with no columns keeps column indexes in step with m_names, which starts empty.
    setColumnCount(0);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Stored before the signal, so a handler that reads SYMLVCLICKED() sees the clicked
        // column; a column without a name gives an empty string.
        m_clicked = columnName(column);
        emit columnClicked(m_clicked);
    });
}

void MYLISTVIEW::ADDCOLUMN(const QString &name, const QString &caption, int width)
{
    // The new column's index is the number of names so far: with "a" and "b" present, the next
    // column is 2. With a duplicate name, lookups by name find only the first column.
    const int column = static_cast<int>(m_names.size());
    m_names.append(name);
    setColumnCount(column + 1);
    headerItem()->setText(column, caption);
    if (width > 0)
        setColumnWidth(column, width);
}

int MYLISTVIEW::columnIndex(const QString &name) const
{
    // -1 for an unknown name, which every caller checks before touching a column.
    return static_cast<int>(m_names.indexOf(name));
}

QString MYLISTVIEW::columnName(int column) const
{
    // An index out of range gives an empty string.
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
    // Cleared first, so the snapshot holds exactly the columns present now.
    m_savedCaptions.clear();
    for (int column = 0; column < columnCount(); ++column)
        m_savedCaptions.append(headerItem()->text(column));
}

void MYLISTVIEW::RESTORECAPTION()
{
    // Bounded by both counts: columns added after the save keep their captions, and saved captions
    // beyond the current columns are ignored.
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
    for (int column = 0; column < columnCount(); ++column) {
        const std::optional<int> contents = plainTextWidth(column);
        if (!contents) {
            resizeColumnToContents(column);
            continue;
        }
        // A hidden header's caption takes no room. With contents of 80 and a caption hint of 120,
        // the section gets 120.
        const int caption = header()->isHidden() ? 0 : header()->sectionSizeHint(column);
        header()->resizeSection(column, std::max(*contents, caption));
    }
}

std::optional<int> MYLISTVIEW::plainTextWidth(int column) const
{
    // Measured in the view's own font, which the delegate uses when an item sets no font of its
    // own.
    WidestTexts texts(font());
    int withIcon = 0;
    const QTreeWidgetItem *entries = invisibleRootItem();
    const int count = entries->childCount();
    for (int row = 0; row < count; ++row) {
        QTreeWidgetItem *item = entries->child(row);
        // An entry with its own font, check box or size hint makes the font's metrics the wrong
        // measure, so the whole column falls back to layout.
        for (const int role : {Qt::FontRole, Qt::CheckStateRole, Qt::SizeHintRole})
            if (item->data(column, role).isValid())
                return std::nullopt;
        // Icons are drawn at the list's icon size, so they widen every entry alike.
        if (const QVariant icon = item->data(column, Qt::DecorationRole); icon.isValid()) {
            // A decoration that is not a QIcon, such as a colour or pixmap, may not be drawn at
            // the icon size.
            if (icon.typeId() != QMetaType::QIcon)
                return std::nullopt;
            ++withIcon;
        }
        // The delegate shows other values (numbers, dates) in the locale's form.
        const QVariant display = item->data(column, Qt::DisplayRole);
        // An invalid value counts as empty text; only QString values are measured as they stand.
        if (display.isValid() && display.typeId() != QMetaType::QString)
            return std::nullopt;
        const QString text = display.toString();
        if (item->childCount() > 0 || text.contains(u'\n'))
            return std::nullopt;
        // With icons, an entry with empty text still has width, so it is added too; the row is its
        // tag, used to find its index later.
        if (!text.isEmpty() || withIcon)
            texts.add(text, row);
    }
    // Mixed entries, such as 3 of 5 with an icon, cannot share one icon allowance.
    if (withIcon != 0 && withIcon != count)
        return std::nullopt;
    // cellWidth() adds the delegate's margins, and stays 0 for an empty or all-blank column.
    if (!withIcon)
        return texts.cellWidth(*this);
    int widest = 0; // the delegate's own measure of the few widest entries, icon and margins included
    for (const int row : texts.candidates())
        widest = std::max(widest, sizeHintForIndex(indexFromItem(entries->child(row), column)).width());
    return widest;
}

void MYLISTVIEW::SORTITEMS(const QString &column, Qt::SortOrder order)
{
    const int index = columnIndex(column);
    // An unknown column name leaves the order as it is.
    if (index >= 0)
        sortItems(index, order);
}

} // namespace maker
