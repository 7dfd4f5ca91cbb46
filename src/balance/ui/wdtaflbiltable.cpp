#include "balance/ui/wdtaflbiltable.h"

#include "balance/balancetables.h"
#include "balance/objectzoom.h"
#include "balance/ui/balancelistmodel.h"
#include "balance/ui/balancereport.h"
#include "balance/ui/wdtaflbil.h"
#include "maker/collationtext.h"
#include "maker/myserver.h"
#include "platform/messageservice.h"
#include "ui/dialogunits.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>

namespace balance::ui {
namespace {

QPushButton *button(QWidget *form, const char *name, const QString &caption, int x, int y)
{
    auto *b = new QPushButton(caption, form);
    b->setObjectName(QString::fromLatin1(name));
    ::ui::placeInDialogUnits(*b, x, y, 53, 12);
    return b;
}

QString confirmation(BalanceKind kind)
{
    const QString title = textsOf(kind).title;
    return QStringLiteral("Das Ergebnis für die ") + title +
           QStringLiteral(" wurde\r\nin die Windows-Zwischenablage kopiert!");
}

} // namespace

WDTAFLBILTABLE::WDTAFLBILTABLE(WDTAFLBIL *owner, maker::MYSERVER *table, BalanceKind mode)
    : ::ui::MYDATAWINDOW(owner), m_owner(owner), m_table(table)
{
    m_balance = readBalanceList(*m_table, mode);
    buildForm();
    CHKPBZEIGEN();
}

void WDTAFLBILTABLE::buildForm()
{
    QWidget *form = formView();
    connect(button(form, "PBDRUCKEN", QStringLiteral("&Drucken..."), 275, 202), &QPushButton::clicked, this,
            &WDTAFLBILTABLE::PBDRUCKEN);
    connect(button(form, "PBKOPIEREN", QStringLiteral("&Kopieren..."), 184, 203), &QPushButton::clicked, this,
            [this] { PBKOPIEREN(); });
    // The workbook is written for all pages at once by the window's button.
    button(form, "PBEXCEL", QStringLiteral("&Excel...."), 94, 203)->hide();
    m_showButton = button(form, "PBZEIGEN", QStringLiteral("&Zeigen..."), 3, 203);
    connect(m_showButton, &QPushButton::clicked, this, &WDTAFLBILTABLE::PBZEIGEN);

    m_list = new QTreeView(form);
    m_list->setObjectName(QStringLiteral("LVBILANZ"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    auto *model = new BalanceListModel(m_balance, m_list);
    m_list->setModel(model);
    m_list->header()->setSectionsClickable(false);
    m_list->header()->setSectionsMovable(true);
    ::ui::placeInDialogUnits(*m_list, 5, 8, 323, 187);
    connect(m_list, &QTreeView::pressed, this, [this](const QModelIndex &index) { LISTVIEWMOUSEBUTTONDOWN(index.row()); });

    const int charWidth = m_list->fontMetrics().averageCharWidth();
    for (int i = 0; i < model->columns().size(); ++i)
        m_list->header()->resizeSection(i, model->columns().at(i).widthChars * charWidth + 8);
}

void WDTAFLBILTABLE::LISTVIEWMOUSEBUTTONDOWN(int row)
{
    if (row >= 0 && row < m_balance.items.size()) {
        const BalanceItem &record = m_balance.items.at(row);
        // The table may have changed since the list was read: only a code still there counts.
        const quint32 recno = m_table->RECNO();
        const bool ordered = m_table->ORDER().compare(QString::fromLatin1(fields::CODE_NR), Qt::CaseInsensitive) == 0;
        if (!ordered || m_table->SEEK(maker::collationUpper(record.code))) {
            m_selectedHandle = record.handle;
            if (m_owner->ONTOP() && m_owner->QUICKZOOM())
                PBZEIGEN();
        } else {
            m_table->GOTO(recno);
        }
    }
    CHKPBZEIGEN();
}

void WDTAFLBILTABLE::CHKPBZEIGEN()
{
    m_showButton->setEnabled(!m_selectedHandle.isEmpty() && !m_owner->QUICKZOOM());
}

void WDTAFLBILTABLE::PBZEIGEN() { zoomToObject(m_selectedHandle); }

bool WDTAFLBILTABLE::PBKOPIEREN(bool showMessage)
{
    const QString text = clipboardText(m_balance);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    const QString title = textsOf(mode()).title;
    if (clipboard->text() != text) {
        platform::showMessageBox(title, QStringLiteral("Die Zwischenablage hat die ") + title +
                                            QStringLiteral(" nicht angenommen."),
                                 platform::MessageIcon::Warning);
        return false;
    }
    if (showMessage)
        platform::showMessageBox(title, confirmation(mode()), platform::MessageIcon::Information);
    return true;
}

void WDTAFLBILTABLE::PBDRUCKEN()
{
    platform::reports::Report report = balanceReport(maker::workDirectory(), m_balance);
    if (!report.isValid()) {
        platform::showMessageBox(textsOf(mode()).title,
                                 QStringLiteral("Die Druckvorlage ") + textsOf(mode()).reportTemplate +
                                     QStringLiteral(" fehlt oder ist fehlerhaft:\r\n") + report.errorText(),
                                 platform::MessageIcon::Warning);
        return;
    }
    report.preview(balancePrintTexts(mode()), this);
}

} // namespace balance::ui
