#include "catalog/pages/wdlgacadclrwahl.h"

#include "catalog/pages/pageform.h"
#include "catalog/pages/pagerules.h"
#include "platform/ui/acadcolorcontrol.h"
#include "ui/dialogunits.h"

#include <QLabel>
#include <QPushButton>

namespace catalog::pages {

WDLGACADCLRWAHL_KF::WDLGACADCLRWAHL_KF(QWidget *owner)
    : maker::MYDIALOGWINDOW(owner, true), m_colors(new platform::AcadColorControl(this)), m_number(nullptr)
{
    setWindowTitle(QStringLiteral("AutoCAD-Farbauswahl"));
    // The prompt has two lines' room and wraps into them.
    auto *prompt = new QLabel(QStringLiteral("Bitte wählen Sie die gewünschte AutoCAD-Farbe aus"), this);
    prompt->setObjectName(QStringLiteral("FTFARBINFO"));
    prompt->setWordWrap(true);
    placeControl(prompt, 13, 11, 161, 28);
    // The palette takes the place of the CAD program's drop-down colour list; the controls
    // below it move down by its height.
    m_colors->setObjectName(QStringLiteral("OCXACADCOLOR"));
    const QSize base = ui::dialogUnitsToPixels(font(), {13, 42});
    const QSize palette = m_colors->sizeHint();
    m_colors->setGeometry(base.width(), base.height(), palette.width(), palette.height());
    const int below = (palette.height() * 8 + ui::dialogBaseUnits(font()).height() - 1) / ui::dialogBaseUnits(font()).height();
    const int paletteWidth = (palette.width() * 4 + ui::dialogBaseUnits(font()).width() - 1) / ui::dialogBaseUnits(font()).width();
    const int y = 42 + below + 6;
    makeControl<QLabel>(this, "FTFARBE", QStringLiteral("Eingestellte Farbe:"), 13, y, 78, 8);
    m_number = makeControl<QLabel>(this, "FTFARBNR", QStringLiteral("0"), 94, y, 40, 8);
    const int right = 13 + std::max(161, paletteWidth);
    auto *ok = makeControl<QPushButton>(this, "PBOK", QStringLiteral("&OK"), right - 118, y + 16, 53, 13);
    auto *cancel = makeControl<QPushButton>(this, "PBCANCEL", QStringLiteral("&Abbrechen"), right - 53, y + 16, 53, 13);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { QMetaObject::invokeMethod(this, "PBOK"); });
    connect(cancel, &QPushButton::clicked, this, [this] { QMetaObject::invokeMethod(this, "PBCANCEL"); });
    setFixedSize(ui::dialogUnitsToPixels(font(), {right + 16, y + 37}));
}

WDLGACADCLRWAHL::WDLGACADCLRWAHL(QWidget *owner, int colour, bool allowByLayer, bool allowByBlock)
    : WDLGACADCLRWAHL_KF(owner), m_colour(colour), m_allowByLayer(allowByLayer), m_allowByBlock(allowByBlock)
{
    // A value that is no colour index, or a meta colour the caller forbids, is not offered
    // back unchanged: OK must answer a colour the caller can store.
    if (m_colour < 0 || m_colour > 256)
        m_colour = 7;
    m_colour = CHKCOLORINDEX(m_colour, m_allowByLayer, m_allowByBlock);
    m_colors->SetAllowMetaColor(m_allowByLayer || m_allowByBlock);
    m_colors->AddColorIndex(m_colour);
    m_colors->SetSelColorIndex(m_colour);
    connect(m_colors, &platform::AcadColorControl::selChanged, this, &WDLGACADCLRWAHL::OCXACADCOLORONSELCHANGE);
    showColour();
    // The arrow keys choose at once; Return confirms with OK.
    m_colors->setFocus();
}

void WDLGACADCLRWAHL::OCXACADCOLORONSELCHANGE()
{
    const int index = CHKCOLORINDEX(m_colors->GetSelColorIndex(), m_allowByLayer, m_allowByBlock);
    m_colors->SetSelColorIndex(index);
    m_colour = index;
    showColour();
}

void WDLGACADCLRWAHL::showColour()
{
    m_number->setText(QString::number(m_colour));
}

int GETACADCOLOR(int colour, QWidget *owner, bool allowByLayer, bool allowByBlock)
{
    WDLGACADCLRWAHL dialog(owner, colour, allowByLayer, allowByBlock);
    return dialog.SHOW() == 1 ? dialog.FARBE() : -1;
}

} // namespace catalog::pages
