#include "balance/ui/wdtaflbiltable.h"

#include "balance/balancetables.h"
#include "balance/objectzoom.h"
#include "balance/ui/balancereport.h"
#include "balance/ui/wdtaflbil.h"
#include "maker/myserver.h"
#include "maker/ui/mylistview.h"
#include "platform/messageservice.h"
#include "ui/dialogunits.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace balance::ui {
namespace {

QPushButton *button(QWidget *form, const char *name, const QString &caption, int x, int y)
{
    auto *b = new QPushButton(caption, form);
    b->setObjectName(QString::fromLatin1(name));
    ::ui::placeInDialogUnits(*b, x, y, 53, 12);
    return b;
}

// Right-aligns the cells of its column at painting time, which costs the filling of a long
// list nothing.
class RightAligned : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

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
    fillList();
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

    m_list = new maker::MYLISTVIEW(form);
    m_list->setObjectName(QStringLiteral("LVBILANZ"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    m_list->header()->setSectionsClickable(false);
    m_list->header()->setSectionsMovable(true);
    ::ui::placeInDialogUnits(*m_list, 5, 8, 323, 187);
    connect(m_list, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) { LISTVIEWMOUSEBUTTONDOWN(item); });

    const int charWidth = m_list->fontMetrics().averageCharWidth();
    auto *rightAligned = new RightAligned(m_list);
    for (const ListColumn &column : listColumns(mode())) {
        m_list->ADDCOLUMN(column.name, column.caption, column.widthChars * charWidth + 8);
        if (column.alignRight) {
            const int index = m_list->columnIndex(column.name);
            m_list->headerItem()->setTextAlignment(index, Qt::AlignRight);
            m_list->setItemDelegateForColumn(index, rightAligned);
        }
    }
    m_list->SAVECAPTION();
}

void WDTAFLBILTABLE::fillList()
{
    QList<QTreeWidgetItem *> items;
    items.reserve(m_balance.items.size());
    for (const BalanceItem &record : std::as_const(m_balance.items))
        items.append(new QTreeWidgetItem(listCells(m_balance, record)));
    m_list->addTopLevelItems(items);
}

void WDTAFLBILTABLE::LISTVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *item)
{
    if (item) {
        const qsizetype row = m_list->indexOfTopLevelItem(item);
        const BalanceItem &record = m_balance.items.at(row);
        // The table may have changed since the list was read: only a code still there counts.
        const quint32 recno = m_table->RECNO();
        const bool ordered = m_table->ORDER().compare(QString::fromLatin1(fields::CODE_NR), Qt::CaseInsensitive) == 0;
        if (!ordered || m_table->SEEK(record.code.toUpper())) {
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
