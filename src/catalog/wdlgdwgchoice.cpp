/*
 * Builds the block chooser. A form class lays out the drawing list, a three-by-three grid of
 * previews with a frame for each, a vertical scroll bar and two buttons. The chooser class fills
 * these from a DwgChoice made from the given folders. The scroll bar's value is a 1-based drawing
 * number that selects the page of paths the nine previews show. A click on a preview or a list
 * item sets the chosen drawing and shows a single frame as the marker. OK ends with 1; cancel,
 * Escape and the close box empty the choice and end with 2.
 */
#include "catalog/wdlgdwgchoice.h"

#include "catalog/pages/pageform.h"
#include "core/errorhandler.h"
#include "maker/ui/mylistview.h"
#include "platform/ui/dwgpreviewcontrol.h"
#include "ui/dialogunits.h"

#include <QCursor>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace catalog {

namespace {

using pages::makeControl;

// Positions and sizes in dialog units of preview k and of its frame (k from 1, reading order).
struct GridCell
{
    QRect preview;
    QRect frame;
};

// Indexed by k - 1. Each frame starts above and to the left of its preview: cell 1 has its frame
// at (120, 16) and its preview at (124, 23).
const GridCell grid[DwgChoice::pageSize] = {
    {{124, 23, 86, 43}, {120, 16, 93, 54}}, {{221, 23, 85, 43}, {218, 16, 93, 54}},
    {{316, 23, 85, 43}, {313, 16, 93, 54}}, {{124, 76, 86, 44}, {120, 69, 93, 55}},
    {{221, 76, 85, 44}, {219, 69, 93, 55}}, {{316, 76, 85, 44}, {314, 69, 92, 55}},
    {{124, 131, 86, 43}, {120, 123, 93, 54}}, {{221, 131, 85, 43}, {218, 123, 93, 54}},
    {{316, 131, 85, 43}, {314, 123, 92, 54}},
};

// The columns of the list that the chooser reads back.
const int nameColumn = 0;
// This column holds the 1-based position written when the items are built. It stays hidden and is
// read back to set the scroll bar.
const int numberColumn = 2;

// The owner shows the wait pointer while it lives; then the owner's own pointer returns.
class OwnerWaits
{
public:
    // A null owner makes both the constructor and the destructor do nothing.
    explicit OwnerWaits(QWidget *owner) : m_owner(owner)
    {
        if (!owner)
            return;
        // Records whether the owner had its own cursor, so the destructor restores that cursor
        // instead of unsetting one the owner only inherited.
        m_ownCursor = owner->testAttribute(Qt::WA_SetCursor);
        m_cursor = owner->cursor();
        owner->setCursor(Qt::WaitCursor);
    }
    ~OwnerWaits()
    {
        // The QPointer turns null if the owner was destroyed while the guard lived, and then
        // nothing is restored.
        if (!m_owner)
            return;
        if (m_ownCursor)
            m_owner->setCursor(m_cursor);
        else
            m_owner->unsetCursor();
    }
    // A copy would restore the cursor a second time.
    OwnerWaits(const OwnerWaits &) = delete;
    OwnerWaits &operator=(const OwnerWaits &) = delete;

private:
    QPointer<QWidget> m_owner;
    bool m_ownCursor = false;
    QCursor m_cursor;
};

// Shows the drawing in the preview; a drawing it cannot show goes to the program-wide error
// handler, which says so, and the preview stays empty.
void showInPreview(platform::DwgPreviewControl &preview, const QString &path)
{
    core::runGuarded([&] { preview.setDwgFileName(path); });
}

} // namespace

// Every child gets this dialog as parent, so Qt deletes them together with it.
WDLGDWGCHOICE_KF::WDLGDWGCHOICE_KF(QWidget *owner)
    : maker::MYDIALOGWINDOW(owner, true), m_list(new maker::MYLISTVIEW(this)), m_scroll(nullptr)
{
    setWindowTitle(QStringLiteral("Datei für Block wählen..."));
    m_list->setObjectName(QStringLiteral("LVDWG"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    ui::placeInDialogUnits(*m_list, {4, 6, 102, 198});

    auto *previewFrame = new QGroupBox(QStringLiteral("Voransicht"), this);
    previewFrame->setObjectName(QStringLiteral("GRBVORANSICHT"));
    ui::placeInDialogUnits(*previewFrame, {112, 6, 319, 178});
    // The frames lie below their previews.
    for (int k = 1; k <= DwgChoice::pageSize; ++k) {
        auto *frame = new QGroupBox(this);
        frame->setObjectName(QStringLiteral("GRB%1").arg(k));
        ui::placeInDialogUnits(*frame, grid[k - 1].frame);
        m_frames.at(k - 1) = frame;
    }
    for (int k = 1; k <= DwgChoice::pageSize; ++k) {
        auto *preview = new platform::DwgPreviewControl(this);
        preview->setObjectName(QStringLiteral("OCXDWG%1").arg(k));
        ui::placeInDialogUnits(*preview, grid[k - 1].preview);
        m_previews.at(k - 1) = preview;
    }
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("VSCDWG"));
    ui::placeInDialogUnits(*m_scroll, {413, 23, 13, 151});

    auto *ok = makeControl<QPushButton>(this, "PBOK", QStringLiteral("OK"), 311, 192, 53, 12);
    // Makes Return trigger OK.
    ok->setDefault(true);
    makeControl<QPushButton>(this, "PBABBRUCH", QStringLiteral("Abbrechen"), 378, 192, 53, 12);
    ui::resizeToDialogUnits(*this, {442, 209});
}

QPushButton *WDLGDWGCHOICE_KF::button(const QString &name) const
{
    return findChild<QPushButton *>(name);
}

// The order matters. The choice is built before the list is filled and before the scroll range is
// taken from its count. SHOWPREVIEW then fills page 1, and OCXDWGCLICK(1) makes the first
// preview's drawing the choice. The signals are connected only afterwards, so this setup fires
// none of the slots.
WDLGDWGCHOICE::WDLGDWGCHOICE(QWidget *owner, const QStringList &folders) : WDLGDWGCHOICE_KF(owner)
{
    // The wait pointer stays on the owner until this constructor returns, covering the building of
    // the choice and of the list.
    const OwnerWaits wait(owner);
    m_choice = DwgChoice(folders);
    BUILDLISTVIEWCOLUMNS();
    BUILDLISTVIEWITEMS();
    // The range runs from 1 to the count. With no drawings, max keeps it at 1..1, so the range is
    // never inverted. For example, 20 drawings give 1..20 with a page step of 9.
    m_scroll->setRange(1, std::max(1, m_choice.count()));
    m_scroll->setSingleStep(1);
    m_scroll->setPageStep(DwgChoice::pageSize);
    m_scroll->setValue(1);
    SHOWPREVIEW();
    OCXDWGCLICK(1);

    for (int k = 1; k <= DwgChoice::pageSize; ++k) {
        // k is captured by value, so each preview reports its own cell.
        connect(OCXDWG(k), &platform::DwgPreviewControl::clicked, this, [this, k] { OCXDWGCLICK(k); });
        connect(OCXDWG(k), &platform::DwgPreviewControl::doubleClicked, this, [this, k] { OCXDWGDBLCLICK(k); });
    }
    connect(m_scroll, &QScrollBar::valueChanged, this, &WDLGDWGCHOICE::SHOWPREVIEW);
    connect(m_list, &QTreeWidget::itemPressed, this, &WDLGDWGCHOICE::LISTVIEWMOUSEBUTTONDOWN);
    connect(button(QStringLiteral("PBOK")), &QPushButton::clicked, this, &WDLGDWGCHOICE::PBOK);
    connect(button(QStringLiteral("PBABBRUCH")), &QPushButton::clicked, this, &WDLGDWGCHOICE::PBABBRUCH);
}

void WDLGDWGCHOICE::BUILDLISTVIEWCOLUMNS()
{
    // One average character width in pixels for the list's font; Name and Pfad start at 25
    // characters.
    const int character = ui::dialogBaseUnits(m_list->font()).width();
    m_list->ADDCOLUMN(QStringLiteral("Name"), QStringLiteral("Name"), 25 * character);
    m_list->ADDCOLUMN(QStringLiteral("Pfad"), QStringLiteral("Pfad"), 25 * character);
    m_list->ADDCOLUMN(QStringLiteral("Nummer"), QString());
    m_list->ADDCOLUMN(QStringLiteral("Dummy"), QStringLiteral("Dummy"), 2 * character);
    // Nummer is read back but never shown.
    m_list->setColumnHidden(numberColumn, true);
    // Two characters would cut the caption; the column stays as narrow as its caption.
    m_list->resizeColumnToContents(m_list->columnIndex(QStringLiteral("Dummy")));
}

void WDLGDWGCHOICE::BUILDLISTVIEWITEMS()
{
    // Numbers start at 1 and follow DWGFILES order, which matches topLevelItem(number - 1) in
    // SELECTINLISTVIEW.
    m_list->clear();
    QList<QTreeWidgetItem *> items;
    int number = 0;
    for (const DwgFile &file : m_choice.DWGFILES())
        items.append(new QTreeWidgetItem({file.name, file.folder, QString::number(++number)}));
    m_list->addTopLevelItems(items);
    // A name or folder wider than its column grows it (the list scrolls sideways), never cut.
    for (const QString &column : {QStringLiteral("Name"), QStringLiteral("Pfad")}) {
        const int formWidth = m_list->COLUMNWIDTH(column);
        m_list->resizeColumnToContents(m_list->columnIndex(column));
        // Keeps the larger of the form width and the content width, so short contents never narrow
        // a column below its 25 characters.
        m_list->SETCOLUMNWIDTH(column, std::max(formWidth, m_list->COLUMNWIDTH(column)));
    }
}

void WDLGDWGCHOICE::PBOK()
{
    // The choice stays as the last click left it.
    ENDDIALOG(1);
}

void WDLGDWGCHOICE::PBABBRUCH()
{
    // An empty choice tells the caller that nothing was chosen.
    m_choice.setCHOSENDWG({});
    ENDDIALOG(2);
}

// The close box and the Escape key: whoever closes the dialog that way chose nothing.
void WDLGDWGCHOICE::reject()
{
    PBABBRUCH();
}

void WDLGDWGCHOICE::OCXDWGCLICK(int k)
{
    // Hiding all the frames before showing the one for k leaves exactly one marker visible.
    HIDEGROUPBOX();
    GRB(k)->show();
    m_choice.setCHOSENDWG(OCXDWG(k)->dwgFileName());
    SELECTINLISTVIEW();
}

void WDLGDWGCHOICE::OCXDWGDBLCLICK(int k)
{
    // A double click chooses the drawing and accepts at once.
    OCXDWGCLICK(k);
    PBOK();
}

void WDLGDWGCHOICE::LISTVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *item)
{
    if (!item)
        return;
    HIDEGROUPBOX();
    // The first cell is marked together with moving the scroll bar to the item's number below.
    GRB(1)->show();
    m_choice.setCHOSENDWG(item->text(nameColumn));
    {
        // One paging for the new value, also when it is the value the scroll bar has.
        const QSignalBlocker quiet(m_scroll);
        // QScrollBar clamps a number outside its range to the nearest end.
        m_scroll->setValue(item->text(numberColumn).toInt());
    }
    SHOWPREVIEW();
}

void WDLGDWGCHOICE::SHOWPREVIEW()
{
    // paths.at(k - 1) needs page() to return at least pageSize entries.
    const QStringList paths = m_choice.page(m_scroll->value());
    for (int k = 1; k <= DwgChoice::pageSize; ++k)
        showInPreview(*OCXDWG(k), paths.at(k - 1));
}

void WDLGDWGCHOICE::HIDEGROUPBOX()
{
    for (QGroupBox *frame : m_frames)
        frame->hide();
}

void WDLGDWGCHOICE::SELECTINLISTVIEW()
{
    // Both are cleared first, so a choice number of 0 leaves nothing marked.
    m_list->setCurrentItem(nullptr);
    m_list->clearSelection();
    // This number is 1-based, and 0 stands for no choice, as the guard and the index below show.
    const int number = m_choice.numberOfChoice();
    if (number == 0)
        return;
    QTreeWidgetItem *item = m_list->topLevelItem(number - 1);
    m_list->setCurrentItem(item);
    m_list->scrollToItem(item);
}

} // namespace catalog
