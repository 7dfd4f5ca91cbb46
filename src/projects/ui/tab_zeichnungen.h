#pragma once

#include "balance/ui/wdtaflbil.h"
#include "projects/ui/projectpage.h"

#include "ui/mydatawindow.h"

#include <QIcon>
#include <QPointer>
#include <QTimer>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

namespace platform {
class DwgPreviewControl;
}

namespace projects {

class dbZeichn;
class FileListView;

// The form of the drawings page: its controls, named by their object names, with captions
// and tooltips. No behaviour. The note field ZINFO is bound to the page's server.
class TAB_ZEICHNUNGEN : public ui::MYDATAWINDOW
{
    Q_OBJECT

public:
    explicit TAB_ZEICHNUNGEN(QWidget *owner, maker::MYSERVER *server);

    // The controls' values (RBG_ANSICHT and RBGDETAIL: the checked button's value, 0 none).
    int RBG_ANSICHT() const;
    void setRBG_ANSICHT(int value);
    QString CB_TYP() const;
    int RBGDETAIL() const;
    void setRBGDETAIL(int value);
    QString ZINFO() const;
    bool CHKVORANSICHT() const;
    platform::DwgPreviewControl *OCXPREVIEW() const { return m_ocxPreview; }

protected:
    FileListView *m_lvDateien;
    QGroupBox *m_grb1;
    QLabel *m_ftName;
    QCheckBox *m_chkVoransicht;
    maker::MYLISTVIEW *m_lvDatum;
    QButtonGroup *m_rbgDetail;
    QRadioButton *m_rdbDetail;
    QRadioButton *m_rdbGesamt;
    QPlainTextEdit *m_zinfo;
    QPushButton *m_pbNeu;
    QPushButton *m_pbBearbeiten;
    QPushButton *m_pbZuordnen;
    QPushButton *m_pbFlaeche;
    QGroupBox *m_gbTyp;
    QComboBox *m_cbTyp;
    QGroupBox *m_rbgAnsichtBox;
    QButtonGroup *m_rbgAnsicht;
    platform::DwgPreviewControl *m_ocxPreview;
};

// The drawings page of a project window: the drawing folder's files, the selected
// drawing's preview and history with notes, and the commands that open, create, import,
// delete and attach drawings. Its history server (dbZeichn) is its own.
//
// The list and the history are brought up to date when the page is shown, when its window
// becomes active, after its own commands and when the folder changes (a file-system
// watcher), but never while a note is being typed: then the refresh waits until the note
// field loses the focus (and the note is saved).
class TAB_ZEICHN : public TAB_ZEICHNUNGEN
{
    Q_OBJECT

public:
    // The owner is the project window (it receives the new-drawing dialog's properties).
    TAB_ZEICHN(QWidget *owner, ProjectRecordSource project);
    ~TAB_ZEICHN() override;

    void setPFAD(const QString &folder);

    // The picture of every file item, an image of the project window's image list.

    void setITEMIMAGE(const QIcon &image) { m_fileIcon = image; }
    QString TYP() const { return m_typ; }
    void setTYP(const QString &mask);
    void setSTARTDATEI(const QString &file) { m_startDatei = file; }

    void CREATELISTVIEWCOLUMNS();
    void CREATELISTVIEWITEMS();
    void SETPATHS();
    void REFRESHDWGINFO();
    void REFRESHLVDATUM();
    // Brings the list and the history up to date with the project's saved folders (not while
    // the note field has the focus: then once it is left).
    void refresh();
    void SHOWVORANSICHT();
    // Copies the files into the drawing folder, asking before it overwrites.
    void IMPORTDWG(const QStringList &files);

    Q_INVOKABLE void VIEWICONS() { chooseView(1); }
    Q_INVOKABLE void VIEWSMALLICONS() { chooseView(2); }
    Q_INVOKABLE void VIEWLIST() { chooseView(3); }
    Q_INVOKABLE void VIEWDETAIL() { chooseView(4); }
    Q_INVOKABLE void MODIFYVIEW();

    Q_INVOKABLE void PB_NEU();
    Q_INVOKABLE void PB_BEARBEITEN();
    Q_INVOKABLE void PBZUORDNEN();
    Q_INVOKABLE void PB_LOESCHEN();
    Q_INVOKABLE void LOADDWG();
    // Opens the balance window of the selected drawing (an ordinary window, owned by the shell).
    Q_INVOKABLE void PBFLAECHE();
    void setBalanceServices(balance::ui::BalanceWindowServices services) { m_balanceServices = std::move(services); }

    // The list, the history and the selection, as the user sees them.
    FileListView *fileList() const { return m_lvDateien; }
    maker::MYLISTVIEW *historyList() const { return m_lvDatum; }
    dbZeichn *history() const { return m_history; }
    QString selectedName() const { return m_selectedName; }
    int historyMode() const { return m_historyMode; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openHistoryIfClosed();
    // Writes the note typed for the drawing. Another program's lock is told with Wiederholen /
    // Abbrechen; given up, the note is dropped and the field shows what the history holds. A
    // note the history cannot store (a character its code page lacks) is refused with a
    // warning and stays in the field, which keeps the focus: then the answer is false.
    bool saveNote();
    void fileListPressed(const std::optional<QString> &name);
    void historyPressed(QTreeWidgetItem *item);
    void typeChosen();
    void previewToggled();
    void historyModeChosen(int mode);
    void chooseView(int view);
    void applyTypeToButtons(bool fromSettings);
    void showRecord(quint32 record);
    void watchFolder();
    QString drawingFile(const QString &name) const;
    // The area balance table of the selected drawing: <S_PFAD>FL_<NAME>.DBF.
    QString balanceTableFile() const;

    ProjectRecordSource m_project;
    QPointer<QWidget> m_owner;
    dbZeichn *m_history;
    QString m_pfad;
    QString m_typ = QStringLiteral("*.DWG");
    QIcon m_fileIcon;
    QString m_startDatei;
    ProjectRecord m_record;
    bool m_hasSelection = false;
    QString m_selectedName;
    bool m_previewOn = false;
    int m_historyMode = 0;
    quint32 m_noteRecord = 0;
    quint32 m_shownRecord = 0;   // the record the note field shows; 0 none
    bool m_refreshPending = false;
    QFileSystemWatcher *m_watcher;
    QTimer m_folderChanged;
    balance::ui::BalanceWindowServices m_balanceServices;
};

} // namespace projects
