#pragma once

#include "projects/ui/projectpage.h"

#include "ui/mydatawindow.h"

#include <QIcon>
#include <QTimer>

class QButtonGroup;
class QComboBox;
class QFileSystemWatcher;
class QGroupBox;
class QPushButton;

namespace projects {

class FileListView;

// The form of the folder pages: the file list, "&Neu erstellen", "Ö&ffnen", the type filter
// and the view choice, named by their object names. No behaviour.
class TAB_PROJEKTE_DATEIEN : public ui::MYDATAWINDOW
{
    Q_OBJECT

public:
    explicit TAB_PROJEKTE_DATEIEN(QWidget *owner, maker::MYSERVER *server = nullptr);

    QString CB_TYP() const;
    void setCB_TYP(const QString &pattern);   // selects that entry, in any case; none when it is not listed
    int RBG_ANSICHT() const;
    void setRBG_ANSICHT(int value);

protected:
    FileListView *m_lvDateien;
    QPushButton *m_pbNeu;
    QPushButton *m_pbBearbeiten;
    QGroupBox *m_gbTyp;
    QComboBox *m_cbTyp;
    QGroupBox *m_rbgAnsichtBox;
    QButtonGroup *m_rbgAnsicht;
};

// A folder page of the project window (raster data, attribute data, texts, tables,
// multimedia): lists its folder by a file type, opens a file and starts the program of a
// type with the desktop's programs (platform::desktopOpener()), renames a file by its label, deletes
// one after a question, and copies files dropped on it into the folder, asking before it
// overwrites. View and type are kept per page name. The list follows showing, activation,
// the page's own commands and changes of the folder. A page whose folder field is empty
// lists nothing and touches no file.
class PM_TAB : public TAB_PROJEKTE_DATEIEN
{
    Q_OBJECT

public:
    explicit PM_TAB(QWidget *owner);

    void setPFAD(const QString &folder);

    // The picture of every file item, an image of the project window's image list.

    void setITEMIMAGE(const QIcon &image) { m_fileIcon = image; }
    QString TYP() const { return m_typ; }
    void setTYP(const QString &pattern);
    QString NAME() const { return m_name; }
    void setNAME(const QString &name) { m_name = name; }
    void setSTARTDATEI(const QString &file) { m_startDatei = file; }

    void CREATELISTVIEWCOLUMNS();
    void CREATELISTVIEWITEMS();
    // Lists the folder again.
    void refresh();

    Q_INVOKABLE void PB_BEARBEITEN();
    Q_INVOKABLE void PB_NEU();
    Q_INVOKABLE void PB_LOESCHEN();
    Q_INVOKABLE void VIEWICONS() { chooseView(1); }
    Q_INVOKABLE void VIEWSMALLICONS() { chooseView(2); }
    Q_INVOKABLE void VIEWLIST() { chooseView(3); }
    Q_INVOKABLE void VIEWDETAIL() { chooseView(4); }
    Q_INVOKABLE void MODIFYVIEW();

    // Copies the files into the folder (as a drop does).
    void DROP(const QStringList &files);
    FileListView *fileList() const { return m_lvDateien; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void chooseView(int view);
    void typeChosen();
    void pressed(const std::optional<QString> &name);
    void rename(const QString &oldName, const QString &newName);

    QString m_pfad;
    QString m_typ;
    QIcon m_fileIcon;
    QString m_name;
    QString m_startDatei;
    std::optional<QString> m_selected;
    QFileSystemWatcher *m_watcher;
    QTimer m_folderChanged;
};

} // namespace projects
