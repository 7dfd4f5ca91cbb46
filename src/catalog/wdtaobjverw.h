#pragma once

#include "catalog/catalogrecord.h"
#include "catalog/catalogtree.h"
#include "ui/filedialog.h"
#include "ui/mydatawindow.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {
class MYTABCONTROL;
}

namespace catalog {

class CatalogShell;
class WDTAOBJVERW;

// The notifications between the catalogue window and its pages.
inline constexpr int PAGE_NOTE_RECORD = 3;     // the record changed
inline constexpr int PAGE_NOTE_RECHECK = 9999; // the periodic check, once a second
inline constexpr int PAGE_NOTE_FLAGS = -1;     // the window's flags changed

// A parameter page of the catalogue window: a data window bound to the window's table only
// while it is the current page. It answers the notifications by reloading and re-checking
// its controls; this base shows its caption and has no controls of its own.
class CatalogPage : public ui::MYDATAWINDOW
{
    Q_OBJECT
public:
    CatalogPage(WDTAOBJVERW *window, const QString &caption);
    virtual int NOTIFY(int kind, const QVariant &description = {});
    void Use(maker::MYSERVER *table) { USE(table); }
    // The control with which the user edits that field on this page while it is bound:
    // a control bound to the field by name, or one from which the page writes the field;
    // nullptr when the page does not edit it.
    virtual QWidget *fieldControl(const QString &field) const;
    void Unlink() { USE(nullptr); }
    WDTAOBJVERW *catalogWindow() const { return m_window; }

protected:
    // A page that builds its own controls.
    explicit CatalogPage(WDTAOBJVERW *window);

private:
    QPointer<WDTAOBJVERW> m_window;
};

// The page of the tab of that name (the pages of src/catalog/pages; a tab without one gets
// the empty page showing its caption).
CatalogPage *makeCatalogPage(WDTAOBJVERW *window, const QString &tabName, const QString &caption);

// The dialogs the catalogue window asks with; tests put scripted ones in.
struct CatalogDialogs
{
    // The one-line input "Bitte neue Schlüsselnummer eingeben": the typed text, empty when
    // cancelled.
    std::function<QString(QWidget *owner, const QString &prompt)> askText;
    // A masked input: the typed text, nothing when cancelled.
    std::function<std::optional<QString>(QWidget *owner, const QString &prompt)> askSecret;
    // The choice of a record from the table, showing the named fields: its record number, 0
    // when cancelled.
    std::function<quint32(QWidget *owner, const QString &caption, maker::MYSERVER &table, const QStringList &fields)>
        chooseRecord;
    // The save and open dialogs of the designation export and import.
    ui::FileDialog fileDialog;
    // The block chooser over the support folders: the chosen block name, empty when none
    // was chosen.
    std::function<QString(QWidget *owner, const QStringList &supportFolders)> chooseBlock;
    static CatalogDialogs standard();
};

// Raised while the catalogue window is made when the current profile's catalogue table file
// is missing: the window does not open on an empty table of its own making.
class MissingCatalogueTable : public std::runtime_error
{
public:
    explicit MissingCatalogueTable(const QString &file);
    QString file() const { return m_file; }

private:
    QString m_file;
};

// Raised while the catalogue window is made when another program's lock keeps its table from
// being opened or read whole (the German reason names the table): the opener offers to try again.
class LockedCatalogueTable : public std::runtime_error
{
public:
    explicit LockedCatalogueTable(const QString &reason);
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// The form of the catalogue window: the tree, the code and designation edits (bound to
// CODE_NR and TYPUS), the tab control of the pages and the buttons of the record commands.
// Laid out in dialog units (580 x 288).
class WDTAOBJVERW_KF : public ui::MYDATAWINDOW
{
    Q_OBJECT
public:
    explicit WDTAOBJVERW_KF(QWidget *owner);
    ~WDTAOBJVERW_KF() override;

    maker::MYSERVER *table() const { return m_table.get(); }
    QTreeWidget *TVFESTSETZ() const { return m_tree; }
    ui::MYTABCONTROL *TABCONTROL() const { return m_tabs; }
    QPushButton *button(const QString &name) const;
    QLineEdit *codeEdit() const { return m_code; }
    QLineEdit *typusEdit() const { return m_typus; }

protected:
    std::unique_ptr<dbObjVerw> m_table;
    QTreeWidget *m_tree;
    QLineEdit *m_code;
    QLineEdit *m_typus;
    ui::MYTABCONTROL *m_tabs;
};

// The catalogue window: edits the catalogue of the current object profile, shown as a code
// tree, with eleven parameter pages of which only the shown one is bound to the table.
class WDTAOBJVERW : public WDTAOBJVERW_KF
{
    Q_OBJECT
public:
    // Opens on the first record with the page of that tab name ("ART" when empty, the first
    // page when unknown). The code is only kept trimmed: SELECTOBJECT positions the window.
    // Throws MissingCatalogueTable when the catalogue table file is missing,
    // LockedCatalogueTable when another program's lock keeps it from being opened or read and
    // std::runtime_error when it cannot be opened. Once open, a reading of the tree another
    // program's lock cuts short is named to the planner with "Wiederholen" and "Abbrechen".
    WDTAOBJVERW(QWidget *owner, const QString &code = {}, const QString &pageName = {}, CatalogShell *shell = nullptr,
                CatalogDialogs dialogs = CatalogDialogs::standard());
    ~WDTAOBJVERW() override;

    // The tab names of the eleven pages, in tab order.
    static const QStringList &tabNames();

    // Page protocol.
    int NOTIFY(int kind, const QVariant &description = {});
    void TABSELECT(int index);
    void LINKCURRENTTAB();
    void UNLINKALLTABS();
    Q_INVOKABLE void CHKPBSAVE();
    void CHKIMAGES();
    void SETIMAGE(const QString &tabName, int image);
    QList<CatalogPage *> ATABS() const { return m_pages; }
    int CURRENTTAB() const { return m_currentTab; }
    QStringList SUPPORTPATH() const { return m_supportPath; }
    QStringList LINETYPES() const { return m_lineTypes; }
    const CatalogDialogs &dialogs() const { return m_dialogs; }
    bool BUSY() const { return m_busy; }
    // The flags of the current object; pages read them and some write them.
    RecordFlags &flags() { return m_flags; }
    bool changed() const { return m_changed; }
    bool treeRebuildPending() const { return m_rebuildTree; }
    bool hasCopyBuffer() const { return !m_copyBuffer.isEmpty(); }
    bool openedAtCode() const { return m_openedAtCode; }
    QTimer *checkTimer() const { return m_timer; }
    QMenu *MNUOBJVERW() const { return m_contextMenu; }

    // Tree and navigation.
    void INITTREEVIEW();
    void INITDATA();
    Q_INVOKABLE void SELECTOBJECT(const QString &code);
    Q_INVOKABLE void PBSUCHEN();
    Q_INVOKABLE void PBSUCHENAME();
    Q_INVOKABLE void PBVOR();
    Q_INVOKABLE void PBZURUECK();
    // The tree item of that name (a trimmed code in upper case, or BRNTROOT) becomes the
    // selected one; false when there is none.
    bool selectItem(const QString &name);

    // Record commands.
    Q_INVOKABLE void PBNEU(const QString &code = {});
    Q_INVOKABLE void PBCOPY();
    Q_INVOKABLE void PBLOESCHEN();
    Q_INVOKABLE void PBSAVE();
    // The save question, asked when the record holds changes not yet written (whether or
    // not the periodic check has seen them); false when the user cancelled or the record
    // could not be written (its changes stay then, unless the user chose to reload a record
    // another program changed or deleted meanwhile).
    bool SAVERECORD();
    Q_INVOKABLE void PBCHANGECODE();
    Q_INVOKABLE void PBDRAW();
    Q_INVOKABLE void PBTOPOBASE();
    Q_INVOKABLE void PBABBRUCH();
    Q_INVOKABLE void PBHELP();
    // Designation export and import: the current object into a ".FED" file, and every
    // object of such a file as a new object (through PBNEU with the copy buffer).
    Q_INVOKABLE void PBEXPORT();
    Q_INVOKABLE void PBIMPORT();
    void SETDEFAULTS() { catalog::SETDEFAULTS(*m_table); }

    // The close check: the save question, and the companion's pop-up when the window was
    // opened at a code. False keeps the window open.
    bool QUERYCLOSE();
    // The save question, when the record holds unsaved changes.
    bool offerPendingEdits() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildPages();
    void tableNotified(maker::Notification kind);
    bool hasUnsavedChanges() const;
    void selectionChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void itemDoubleClicked(QTreeWidgetItem *item);
    void search(const QStringList &fields);
    void step(int direction);
    // Whether an object holds the code: a search another program's lock refuses is named to
    // the planner with "Wiederholen" and "Abbrechen"; Unknown when he gave up, and then
    // nothing may be written under the code.
    enum class CodeLookup { Free, Taken, Unknown };
    CodeLookup lookUpCode(const QString &code);
    // Runs a step on the table again for as long as another program's lock refuses it and the
    // planner answers "Wiederholen"; true when it was made.
    bool tableStep(const std::function<bool()> &step);
    // Back on that record, also when another program's lock refuses the move there.
    void standOn(quint32 record);
    // The catalogue tree as the table holds it, read whole; nothing when another program's
    // lock cut the reading short and the planner gave up (with `askOnLock` he is asked whether
    // to try again; the window being made leaves that to its opener).
    std::optional<QList<TreeItem>> readTree(bool askOnLock);
    void showTree(const QList<TreeItem> &items);
    // The shell's loading text and progress bar.
    void loadingShown(bool shown);
    // Asks for the code of a new object until a free one is typed (returned) or the planner
    // gives up (empty); `problem`, when given, is said first with the question whether to try
    // again, as for a code typed that is taken.
    QString askNewCode(QString problem = {});
    // A change of the catalogue (`change`: its writes, on `record`'s lock unless that is 0)
    // and the reading of the tree after it as one step under the table's write locks
    // (MYSERVER::underWriteLocks): another program's lock refuses it before anything is
    // written, and the planner may try again. `newCode`, unless empty, is the code the change
    // gives an object: it is looked up again under the locks, since another program may have
    // given it to an object since the window found it free, and then nothing is written
    // (CodeTaken; the caller tells the planner). Made: the tree shows the change. Otherwise
    // nothing is written or left pending, the tree is read again, and on Refused the planner
    // was told why (in a box captioned `caption` beginning with `notDone`, or `change`'s
    // `problem`).
    enum class ChangeOutcome { Made, Refused, CodeTaken };
    ChangeOutcome changeCatalogue(quint32 record, const QString &newCode, const QString &caption,
                                  const QString &notDone, const std::function<bool(QString *problem)> &change);
    // Writes the current record under its lock unless another program changed or deleted it
    // since it was read (writeRecordChecked); says why when nothing was written (false).
    bool writeRecord();
    // True, after a warning, while a control of the current page (and of the window itself,
    // when asked) holds text the catalogue table cannot store: the control keeps it.
    bool refusesUnstorableText(bool windowControlsToo);
    // After the user dropped his edits for the record another program changed or deleted:
    // the window shows the record (or the catalogue) again.
    void reloaded(bool deleted);
    void selectCurrentCode();
    void warn(const QString &caption, const QString &text);
    void tableUnusable();
    void setProgress(int percent);

    CatalogShell *m_shell;
    CatalogDialogs m_dialogs;
    QString m_startCode;
    QList<CatalogPage *> m_pages;
    int m_currentTab = 0;
    QStringList m_supportPath;
    QStringList m_lineTypes;
    bool m_busy = true;
    RecordFlags m_flags;
    bool m_changed = false;
    bool m_rebuildTree = false;
    QVariantList m_copyBuffer;
    bool m_openedAtCode = false;
    bool m_constructed = false;
    QString m_lockedOut;   // why the last reading of the tree stopped before the table's end
    bool m_reselecting = false;
    QTimer *m_timer;
    QMenu *m_contextMenu;
    QHash<QString, QTreeWidgetItem *> m_itemsByName;
};

} // namespace catalog
