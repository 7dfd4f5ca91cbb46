/*
 * Provides a progress dialog for the profile update, with a label and a bar for profiles and
 * another pair for objects. It also provides the entry point that runs the update with this
 * dialog. The counts must be set before the bars are moved, since each bar's percentage is
 * computed from its count. CHKUPDATEOBJEKTDBS gives updateProfilesAfterProgramUpdate a factory for
 * the dialog and a callback that shows the update's report in a warning box.
 */
#include "catalog/wdlgupdateobjektdbs.h"

#include "platform/messageservice.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace catalog {

namespace {

QProgressBar *percentBar(QWidget *parent, const QString &name)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    // With the range 1 to 100, a computed 0 lies outside the range, and QProgressBar then leaves
    // its value unchanged.
    bar->setRange(1, 100);
    bar->setTextVisible(false);
    return bar;
}

QLabel *lineText(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

bool moveBar(QProgressBar *bar, int n, int count)
{
    // Lets repaints and input through on each step of the caller's loop.
    QApplication::processEvents();
    // A count of 0 leaves the bar unchanged instead of dividing by zero. For example, n = 3 of a
    // count of 12 gives 25.
    if (count > 0)
        bar->setValue(n * 100 / count);
    // Always true, so the caller is never asked to stop.
    return true;
}

} // namespace

WDLGUPDATEOBJEKTDBS::WDLGUPDATEOBJEKTDBS(QWidget *owner)
    : maker::MYDIALOGWINDOW(owner, false),
      m_fileText(lineText(this, QStringLiteral("FTDATEI"), QStringLiteral("Bearbeite Profil:"))),
      m_fileBar(percentBar(this, QStringLiteral("BARDATEI"))),
      m_recordText(lineText(this, QStringLiteral("FTSATZ"), QStringLiteral("Bearbeite Objekt:"))),
      m_recordBar(percentBar(this, QStringLiteral("BARSATZ")))
{
    setWindowTitle(QStringLiteral("Ich aktualisiere die Objektprofile..."));
    // No system menu: the dialog cannot be closed while the update runs.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Two lines high, so a long object name can wrap without the layout jumping.
    m_recordText->setMinimumHeight(fontMetrics().lineSpacing() * 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fileText);
    layout->addWidget(m_fileBar);
    layout->addSpacing(fontMetrics().lineSpacing());
    layout->addWidget(m_recordText);
    layout->addWidget(m_recordBar);
    // About 58 average characters wide.
    setMinimumWidth(fontMetrics().averageCharWidth() * 58);
}

void WDLGUPDATEOBJEKTDBS::setDATEI(const QString &profile)
{
    m_fileText->setText(QStringLiteral("Ich bearbeite das Profil: ") + profile);
}

void WDLGUPDATEOBJEKTDBS::setSATZ(const QString &object)
{
    m_recordText->setText(QStringLiteral("Ich bearbeite das Objekt: ") + object);
}

bool WDLGUPDATEOBJEKTDBS::UPDATEBARDATEI(int n)
{
    return moveBar(m_fileBar, n, m_files);
}

bool WDLGUPDATEOBJEKTDBS::UPDATEBARSATZ(int n)
{
    return moveBar(m_recordBar, n, m_records);
}

QStringList CHKUPDATEOBJEKTDBS()
{
    const ProfileUpdateResult result = updateProfilesAfterProgramUpdate(
        []() -> std::unique_ptr<UpdateProgress> {
            // Closed when the merge lets go of it.
            struct ClosingDialog : WDLGUPDATEOBJEKTDBS
            {
                // The dialog is ended with 0 when its owner destroys it.
                ~ClosingDialog() override { ENDDIALOG(0); }
            };
            return std::make_unique<ClosingDialog>();
        },
        [](const ProfileUpdateResult &told) {
            platform::showMessageBox(QStringLiteral("Objektprofile aktualisieren"), profileUpdateReport(told),
                                     platform::MessageIcon::Warning);
        });
    return result.lines();
}

} // namespace catalog
