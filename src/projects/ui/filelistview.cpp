/*
 * Shows a folder's files in one of two stacked views that share a single model and selection
 * model: a report list with size, date and time columns, and a list view for icon and list modes.
 * Mouse presses, double clicks, renames and dropped local files are turned into signals that carry
 * file names, and the owning page acts on them. The m_filling flag keeps the view's own text
 * changes from being taken for a rename by the user.
 */
#include "projects/ui/filelistview.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace projects {

namespace {

// Holds the name an item had when it was filled, so that an edit can be compared with it and
// undone.
constexpr int oldNameRole = Qt::UserRole + 1;

} // namespace

FileListView::FileListView(QWidget *parent)
    : QStackedWidget(parent), m_report(new maker::MYLISTVIEW(this)), m_icons(new QListView(this))
{
    m_report->setSelectionMode(QAbstractItemView::SingleSelection);
    m_report->setRootIsDecorated(false);
    m_report->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Sharing the model and the selection model keeps the current file the same when the view mode
    // switches.
    m_icons->setModel(m_report->model());
    m_icons->setSelectionModel(m_report->selectionModel());
    m_icons->setSelectionMode(QAbstractItemView::SingleSelection);
    m_icons->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_icons->setResizeMode(QListView::Adjust);
    addWidget(m_icons);
    addWidget(m_report);
    setCurrentWidget(m_report);
    setAcceptDrops(true);
    // Drops are refused by the inner views, so they reach this widget's dragEnterEvent and
    // dropEvent; the viewport filters report mouse presses.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_report), static_cast<QAbstractItemView *>(m_icons)}) {
        view->viewport()->installEventFilter(this);
        view->setAcceptDrops(false);
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex &index) { emit doubleClicked(nameAt(index)); });
    }
    connect(m_report, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        // Skips the changes made by fill and by the revert below; only edits of the name column
        // count.
        if (m_filling || column != 0)
            return;
        const QString oldName = item->data(0, oldNameRole).toString();
        const QString newName = item->text(0);
        if (newName == oldName)
            return;
        m_filling = true;
        // The flag guards this setText, which emits itemChanged again.
        item->setText(0, oldName);   // the list shows the folder; the page refills it after renaming
        m_filling = false;
        emit renameRequested(oldName, newName);
    });
}

void FileListView::setView(int value)
{
    // 1 is large icons, 2 a wrapping list left to right, 3 a list in columns top to bottom, and 4
    // the report; any other value is ignored.
    if (value < 1 || value > 4)
        return;
    m_view = value;
    if (value == 4) {
        setCurrentWidget(m_report);
        return;
    }
    // Value 1 uses 32 pixel icons; values 2 and 3 use 16 pixel ones.
    m_icons->setViewMode(value == 1 ? QListView::IconMode : QListView::ListMode);
    m_icons->setFlow(value == 3 ? QListView::TopToBottom : QListView::LeftToRight);
    m_icons->setWrapping(true);
    m_icons->setIconSize(value == 1 ? QSize(32, 32) : QSize(16, 16));
    setCurrentWidget(m_icons);
}

void FileListView::fill(const QList<maker::MyDirEntry> &entries, const QIcon &icon)
{
    m_filling = true;
    // The selection is remembered by name, because clear destroys the items.
    const QString selected = m_report->currentItem() ? m_report->currentItem()->text(0) : QString();
    m_report->clear();
    // A negative index means the report has no such column, and that field is then left out.
    const int size = m_report->columnIndex(QStringLiteral("GROESSE"));
    const int date = m_report->columnIndex(QStringLiteral("DATUM"));
    const int time = m_report->columnIndex(QStringLiteral("UHRZEIT"));
    for (const maker::MyDirEntry &entry : entries) {
        auto *item = new QTreeWidgetItem(m_report);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setText(0, entry.name);
        item->setData(0, oldNameRole, entry.name);
        item->setIcon(0, icon);
        if (size >= 0) {
            item->setText(size, QString::number(entry.size));
            item->setTextAlignment(size, Qt::AlignRight | Qt::AlignVCenter);
        }
        if (date >= 0) {
            item->setText(date, entry.date.toString(QStringLiteral("dd.MM.yyyy")));
            item->setTextAlignment(date, Qt::AlignRight | Qt::AlignVCenter);
        }
        if (time >= 0) {
            item->setText(time, entry.time);
            item->setTextAlignment(time, Qt::AlignRight | Qt::AlignVCenter);
        }
        // The current item is set before sorting; it stays current because it is the same item
        // after the reorder.
        if (entry.name == selected)
            m_report->setCurrentItem(item);
    }
    m_report->SORTITEMS(QStringLiteral("NAME"), Qt::AscendingOrder);
    m_report->AUTOSIZE();
    m_filling = false;
}

QStringList FileListView::names() const
{
    QStringList result;
    for (int i = 0; i < m_report->topLevelItemCount(); ++i)
        result.append(m_report->topLevelItem(i)->text(0));
    return result;
}

int FileListView::count() const
{
    return m_report->topLevelItemCount();
}

bool FileListView::select(const QString &name)
{
    const auto found = m_report->findItems(name, Qt::MatchExactly, 0);
    if (found.isEmpty())
        return false;
    m_report->setCurrentItem(found.first());
    // A selection made in code is reported the same way as a mouse press on the item.
    emit pressed(name);
    return true;
}

bool FileListView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // Any watched object other than the icon viewport is taken as the report's viewport.
        auto *view = watched == m_icons->viewport() ? static_cast<QAbstractItemView *>(m_icons)
                                                    : static_cast<QAbstractItemView *>(m_report);
        const QModelIndex index = view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // A press on empty space emits no name, so listeners can clear their selection.
        emit pressed(index.isValid() ? std::optional<QString>(nameAt(index)) : std::nullopt);
    }
    return QStackedWidget::eventFilter(watched, event);
}

void FileListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void FileListView::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    // The drop is accepted even when no URL was a local file; the signal is emitted only for local
    // files.
    event->acceptProposedAction();
    if (!files.isEmpty())
        emit filesDropped(files);
}

QString FileListView::nameAt(const QModelIndex &index) const
{
    // Column 0 holds the name, so a double click on the size or date column still yields the file
    // name.
    return index.siblingAtColumn(0).data(Qt::DisplayRole).toString();
}

} // namespace projects
