/*
 * Finds texts that do not fit their widgets in a shown window. lookAt() walks every visible child
 * widget. For each one it applies a fit test chosen by widget type, and it adds "name: text"
 * entries to one deduplicated list. cutTexts() runs lookAt() once for the window as it opens, then
 * again for each page of every tab widget, so that pages hidden at first are measured too.
 * shownPart() finds the part of a tab bar that its scroll buttons leave free, and the tab check
 * relies on it.
 */
#include "support/cuttexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QStringList>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <utility>

namespace testsupport {

namespace {

// Widgets without an object name are reported by class name, so several unnamed widgets of one
// class share an entry prefix.
QString nameOf(const QWidget &widget)
{
    return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className()) : widget.objectName();
}

// Every '&' is removed before measuring, so "&Open" is measured as "Open".
QString shown(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// The item texts of a list or tree: each shown item (children of expanded items included,
// the first rows of a long list) must have the room its delegate asks for in its cell.
template <typename Report>
void lookAtItems(const QAbstractItemView &view, const Report &report)
{
    // A view without a model has no items to check.
    const QAbstractItemModel *model = view.model();
    if (!model)
        return;
    const auto *tree = qobject_cast<const QTreeView *>(&view);
    const auto *list = qobject_cast<const QListView *>(&view);
    int looked = 0;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        // looked counts rows across the whole walk, children included, so at most 500 rows are
        // examined in total, however deep the tree is.
        for (int row = 0; row < model->rowCount(parent) && looked < 500; ++row, ++looked) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                const QString text = index.data().toString();
                const QRect cell = view.visualRect(index);
                // Cells that are empty, have no width on screen, or sit in hidden tree columns
                // cannot show a cut text and are skipped.
                if (text.isEmpty() || cell.width() <= 0 || (tree && tree->isColumnHidden(column)))
                    continue;
                // The option is built to match how the view draws the item, with its font, icon
                // size, wrapping and icon-mode layout, so that the delegate's size hint reflects
                // the real needs.
                QStyleOptionViewItem option;
                option.initFrom(&view);
                option.font = view.font();
                // An invalid icon size falls back to 16 x 16.
                option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
                option.rect = cell;
                option.features = QStyleOptionViewItem::HasDisplay;
                if (list && list->wordWrap())
                    option.features |= QStyleOptionViewItem::WrapText;
                if (list && list->viewMode() == QListView::IconMode) {
                    option.decorationPosition = QStyleOptionViewItem::Top;
                    option.displayAlignment = Qt::AlignHCenter | Qt::AlignBottom;
                }
                if (index.data(Qt::DecorationRole).isValid())
                    option.features |= QStyleOptionViewItem::HasDecoration;
                // An item is cut when the width its delegate asks for is larger than the cell's
                // width.
                if (view.itemDelegateForIndex(index)->sizeHint(option, index).width() > cell.width())
                    report(view, text);
            }
            // Only expanded rows are descended into, and each through its column-0 index, so
            // collapsed children are never measured.
            if (tree && tree->isExpanded(model->index(row, 0, parent)))
                walk(model->index(row, 0, parent));
        }
    };
    walk(QModelIndex());
}

} // namespace

// Only visible direct-child tool buttons count as scroll buttons. One whose centre lies right of
// the bar's middle caps the right edge; any other raises the left edge. On a 300-pixel bar with a
// right button at x 270, right becomes 269.
std::pair<int, int> shownPart(const QTabBar &bar)
{
    int left = 0;
    int right = bar.width() - 1;
    for (const QToolButton *scroll : bar.findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (!scroll->isVisible())
            continue;
        if (scroll->geometry().center().x() > bar.width() / 2)
            right = std::min(right, scroll->x() - 1);
        else
            left = std::max(left, scroll->geometry().right() + 1);
    }
    return {left, right};
}

namespace {

void lookAt(QWidget &window, QStringList &cut)
{
    // Entries are deduplicated because lookAt runs once per tab page, so a widget seen on every
    // page is reported only once.
    const auto report = [&cut](const QWidget &widget, const QString &text) {
        const QString entry = nameOf(widget) + QStringLiteral(": ") + text;
        if (!cut.contains(entry))
            cut << entry;
    };
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        // Hidden or zero-width widgets are never judged.
        if (!widget->isVisible() || widget->width() == 0)
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // Rich-text labels are skipped, since their size hints do not match the plain-text
            // measure.
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
                continue;
            // A word-wrapped text needs the lines it wraps into.
            const bool tooSmall = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                               : label->minimumSizeHint().width() > label->width();
            if (tooSmall)
                report(*label, label->text());
        } else if (auto *push = qobject_cast<QPushButton *>(widget)) {
            // A push button's size hint has a minimum width of its own; what counts is the text
            // in the room the style draws it in. A picture button without text has none to cut.
            QStyleOptionButton option;
            option.initFrom(push);
            option.text = push->text();
            // The room is the style's contents rectangle for the button. An icon takes its width
            // plus 4 pixels of it.
            const int room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
            const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
            if (!push->text().isEmpty() && push->fontMetrics().horizontalAdvance(shown(push->text())) + icon > room)
                report(*push, push->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            // A button whose caption wraps (a multi-line check box) needs the lines it wraps into.
            const bool tooSmall = button->hasHeightForWidth() ? button->heightForWidth(button->width()) > button->height()
                                                         : button->sizeHint().width() > button->width();
            if (!button->text().isEmpty() && tooSmall)
                report(*button, button->text());
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            // The title is given a margin of 12 pixels, counted against the whole width of the
            // group box.
            const int title = group->fontMetrics().horizontalAdvance(shown(group->title()));
            if (!group->title().isEmpty() && title + 12 > group->width())
                report(*group, group->title());
        } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            // A bar that scrolls brings the current tab into view: there only the current tab
            // must lie between the scroll buttons (each tab is current once, see cutTexts).
            const auto [left, right] = shownPart(*tabs);
            // The bar counts as scrolling when either bound moved inward from the bar's own edges.
            const bool scrolls = left > 0 || right < tabs->width() - 1;
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect place = tabs->tabRect(i);
                const int icon = tabs->tabIcon(i).isNull() ? 0 : tabs->iconSize().width() + 4;
                const int text = tabs->fontMetrics().horizontalAdvance(shown(tabs->tabText(i)));
                const bool outside = place.left() < left || place.right() > right;
                // A tab is reported if its text plus icon is wider than its rectangle. It is also
                // reported if it lies outside the free part and either the bar does not scroll or
                // the tab is the current one. Off-screen tabs of a scrolling bar are judged only
                // when they are current.
                if (text + icon > place.width() || (outside && (!scrolls || i == tabs->currentIndex())))
                    report(*tabs, tabs->tabText(i));
            }
        } else if (auto *header = qobject_cast<QHeaderView *>(widget)) {
            // The header margin is counted on both sides of the text.
            const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int i = 0; i < header->count(); ++i) {
                const QString text = header->model()->headerData(i, header->orientation()).toString();
                const int size = header->sectionSize(i);
                if (header->isSectionHidden(i) || size == 0 || text.isEmpty())
                    continue;
                if (header->fontMetrics().horizontalAdvance(text) + margin > size)
                    report(*header, text);
            }
        } else if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            // QHeaderView is an item view itself, so it must be matched before this branch to get
            // its own check.
            lookAtItems(*view, report);
        }
    }
}

} // namespace

std::string cutTexts(QWidget &window)
{
    // The window is shown and events are processed so that its layouts give the widgets their real
    // sizes before measuring.
    window.show();
    QApplication::processEvents();
    QStringList cut;
    lookAt(window, cut);
    // Each page is made current in turn, and the window is looked at again after its layout
    // settles. The page that was current before is restored afterwards.
    for (QTabWidget *tabs : window.findChildren<QTabWidget *>()) {
        const int before = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            lookAt(window, cut);
        }
        tabs->setCurrentIndex(before);
    }
    // The result is empty when nothing was reported.
    return cut.join(QStringLiteral("; ")).toStdString();
}

} // namespace testsupport
