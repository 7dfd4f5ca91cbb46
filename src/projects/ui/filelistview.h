#pragma once

#include "maker/mydir.h"
#include "maker/ui/mylistview.h"

#include <QIcon>
#include <QStackedWidget>

#include <optional>

class QListView;

namespace projects {

// The file list of the project window's pages (LV_DATEIEN): the files of a folder in one of
// four views, 1 large icons, 2 small icons, 3 list, 4 details (the report with the columns
// NAME, GROESSE, DATUM, UHRZEIT and any further ones). Both views show the same items, sorted
// by name, and share the selection. Labels can be edited in place (renameRequested), files
// from the desktop can be dropped on it (filesDropped).
class FileListView : public QStackedWidget
{
    Q_OBJECT

public:
    explicit FileListView(QWidget *parent = nullptr);

    maker::MYLISTVIEW *report() const { return m_report; }
    QListView *icons() const { return m_icons; }

    // The view value 1 to 4; any other value changes nothing.
    void setView(int value);
    int view() const { return m_view; }

    // Replaces the items by the entries, each with the icon.
    void fill(const QList<maker::MyDirEntry> &entries, const QIcon &icon);
    QStringList names() const;
    int count() const;
    // Selects the item of that name (as the user's click would), when there is one.
    bool select(const QString &name);

signals:
    // A mouse button went down over the item of that name, or beside every item (nullopt).
    void pressed(const std::optional<QString> &name);
    void doubleClicked(const QString &name);
    void renameRequested(const QString &oldName, const QString &newName);
    void filesDropped(const QStringList &files);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString nameAt(const QModelIndex &index) const;

    maker::MYLISTVIEW *m_report;
    QListView *m_icons;
    int m_view = 4;
    bool m_filling = false;
};

} // namespace projects
