#include "maker/ui/mylistview.h"

#include <QHeaderView>
#include <QHash>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <array>
#include <vector>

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
    for (int column = 0; column < columnCount(); ++column) {
        const std::optional<int> contents = plainTextWidth(column);
        if (!contents) {
            resizeColumnToContents(column);
            continue;
        }
        const int caption = header()->isHidden() ? 0 : header()->sectionSizeHint(column);
        header()->resizeSection(column, std::max(*contents, caption));
    }
}

std::optional<int> MYLISTVIEW::plainTextWidth(int column) const
{
    // Laying out a text costs far more than adding up its letters' widths, and the two differ
    // only by kerning: the widest text is among the few with the largest sums, and only those
    // are laid out.
    constexpr qsizetype laidOut = 16;
    const QFontMetricsF letters(font());
    std::array<qreal, 256> latinWidths;
    latinWidths.fill(-1);
    QHash<char16_t, qreal> otherWidths;
    const auto sumOfLetters = [&](const QString &text) {
        qreal sum = 0;
        for (const QChar ch : text) {
            const char16_t code = ch.unicode();
            if (code < latinWidths.size()) {
                if (latinWidths[code] < 0)
                    latinWidths[code] = letters.horizontalAdvance(ch);
                sum += latinWidths[code];
                continue;
            }
            auto it = otherWidths.constFind(code);
            if (it == otherWidths.constEnd())
                it = otherWidths.insert(code, letters.horizontalAdvance(ch));
            sum += *it;
        }
        return sum;
    };

    std::vector<std::pair<qreal, QTreeWidgetItem *>> candidates;
    int withIcon = 0;
    const QTreeWidgetItem *entries = invisibleRootItem();
    const int count = entries->childCount();
    for (int row = 0; row < count; ++row) {
        QTreeWidgetItem *item = entries->child(row);
        for (const int role : {Qt::FontRole, Qt::CheckStateRole, Qt::SizeHintRole})
            if (item->data(column, role).isValid())
                return std::nullopt;
        // Icons are drawn at the list's icon size, so they widen every entry alike.
        if (const QVariant icon = item->data(column, Qt::DecorationRole); icon.isValid()) {
            if (icon.typeId() != QMetaType::QIcon)
                return std::nullopt;
            ++withIcon;
        }
        // The delegate shows other values (numbers, dates) in the locale's form.
        const QVariant display = item->data(column, Qt::DisplayRole);
        if (display.isValid() && display.typeId() != QMetaType::QString)
            return std::nullopt;
        const QString text = display.toString();
        if (item->childCount() > 0 || text.contains(u'\n'))
            return std::nullopt;
        if (!text.isEmpty() || withIcon)
            candidates.emplace_back(sumOfLetters(text), item);
    }
    if (withIcon != 0 && withIcon != count)
        return std::nullopt;
    if (candidates.empty())
        return 0;
    std::sort(candidates.begin(), candidates.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    const QFontMetrics metrics(font());
    QSet<QString> measured;
    int widest = 0;
    for (const auto &[sum, item] : candidates) {
        if (measured.size() == laidOut)
            break;
        const QString text = item->text(column);
        if (measured.contains(text))
            continue;
        measured.insert(text);
        if (withIcon) // the delegate's own measure of this entry, icon and margins included
            widest = std::max(widest, sizeHintForIndex(indexFromItem(item, column)).width());
        else
            widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    if (withIcon)
        return widest;
    // The item delegate's margin on either side of a text.
    return widest + 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
}

void MYLISTVIEW::SORTITEMS(const QString &column, Qt::SortOrder order)
{
    const int index = columnIndex(column);
    if (index >= 0)
        sortItems(index, order);
}

} // namespace maker
