#pragma once

#include "balance/balancelist.h"
#include "ui/mydatawindow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;

namespace maker {
class MYSERVER;
}
namespace ui {
class MYTABCONTROL;
}

namespace balance::ui {

class WDTAFLBILSCHEMA;
class WDTAFLBILTABLE;

// What the balance window needs of the program around it.
struct BalanceWindowServices
{
    std::function<void(const QString &)> log;   // one line of the program's log
};

// The balance window of a drawing: a tab per balance table that exists and has records, in
// the order areas (the schema balance "Schematische Darstellung Flächen", then "Tabelle Flächen"), lengths ("Tabelle Linien"), quantities ("Tabelle
// Mengen"), the first one selected. It holds the three tables open while it lives. Opened by
// the CAD side it stays on top and offers "Auto&Zoom" (stored as "QuickZoom" under the
// per-user key ...\Projekt): a click on a listed object then zooms AutoCAD to it.
//
// A table that exists but cannot be opened is named with the reason (a log line at once, a
// warning box when the window is shown) and left out. Without any balance data SHOW says so
// ("Brelvane - Bilanzierung") instead of showing the window, and closes it. The window deletes
// itself when it is closed.
class WDTAFLBIL : public ::ui::MYDATAWINDOW
{
    Q_OBJECT

public:
    // `fileName` is the area table <folder>FL_<drawing>.DBF; the length and quantity tables lie
    // beside it (only the file name's prefix differs).
    WDTAFLBIL(QWidget *owner, const QString &fileName, bool onTop = false, BalanceWindowServices services = {});
    ~WDTAFLBIL() override;

    // How many balance windows exist (the schema editor stays closed while there is one).
    static int openCount();
    // The balance window on that area table (the same file, in any spelling of its name), or
    // nullptr. There is at most one per drawing: a new one closes the one before.
    static WDTAFLBIL *windowOn(const QString &fileName);

    // Shows the window (on top of all others when it was opened so), then, the first time,
    // the boxes naming the tables it could not open; without balance data only the boxes,
    // and the window closes. The window may be destroyed while a box waits.
    void SHOW();
    // Another program's lock kept a table (a balance table, or a schema table the schema page
    // reads) from being opened or read whole: the German reason, naming the table; empty when
    // every table was read. The CAD side is refused such a window rather than shown a part of
    // its balance.
    const QString &lockedOut() const { return m_lockedOut; }

    bool ONTOP() const { return m_onTop; }
    bool QUICKZOOM() const;
    const QString &DATEINAME() const { return m_fileName; }
    const BalanceWindowServices &services() const { return m_services; }

    // Writes the workbook of all pages and opens it with the desktop's program; when there
    // is none the user is told where the workbook lies. Failures are reported.
    void PBEXCEL();
    // Closes the window.
    void PBABBRUCH();

    ::ui::MYTABCONTROL *tabs() const { return m_tabs; }
    const QList<WDTAFLBILTABLE *> &pages() const { return m_pages; }
    // The schema page, before the area page, when the area table has records.
    WDTAFLBILSCHEMA *schemaPage() const { return m_schemaPage; }
    QCheckBox *zoomBox() const { return m_zoomBox; }
    QPushButton *excelButton() const { return m_excelButton; }

private:
    void buildForm();
    void addPage(std::unique_ptr<maker::MYSERVER> &table, BalanceKind kind, const QString &tabName,
                 const QString &caption);
    void log(const QString &line) const;
    void warn(const QString &text);

    QString m_fileName;
    bool m_onTop;
    QStringList m_problems;   // the texts of the boxes SHOW still owes the planner
    QString m_lockedOut;
    BalanceWindowServices m_services;
    std::unique_ptr<maker::MYSERVER> m_areaTable;
    std::unique_ptr<maker::MYSERVER> m_lengthTable;
    std::unique_ptr<maker::MYSERVER> m_quantityTable;
    QList<WDTAFLBILTABLE *> m_pages;
    WDTAFLBILSCHEMA *m_schemaPage = nullptr;
    ::ui::MYTABCONTROL *m_tabs = nullptr;
    QPushButton *m_excelButton = nullptr;
    QCheckBox *m_zoomBox = nullptr;
};

} // namespace balance::ui
