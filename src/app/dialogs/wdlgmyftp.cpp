/*
 * Implements the download window and passes it to the update routines. Both wrappers copy the
 * options, point progress at a dialog created on the stack with the shell as owner, and run the
 * check. The window therefore exists only for the length of that call. The update code drives it:
 * begin sets the range and shows it, advance moves the bar, end hides it.
 */
#include "app/dialogs/wdlgmyftp.h"

#include "ui/dialogunits.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace app::dialogs {

WDLGMYFTP::WDLGMYFTP(QWidget *owner)
    : QDialog(owner), m_status(new QLabel(QStringLiteral("..."), this)), m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("WDLGMYFTP"));
    setWindowTitle(QStringLiteral("Datei--Download..."));
    m_status->setObjectName(QStringLiteral("FTDOWNLOAD"));
    m_bar->setObjectName(QStringLiteral("PBDOWNLOAD"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    ui::resizeToDialogUnits(*this, {263, 56});
}

void WDLGMYFTP::begin(int steps, const QString &status)
{
    // The bar runs from 1 to steps; zero or negative steps still give the range 1 to 1.
    m_bar->setRange(1, std::max(steps, 1));
    m_bar->setValue(1);
    m_status->setText(status);
    show();
    // processEvents gives the newly shown window a chance to paint before the first step of work
    // starts.
    QCoreApplication::processEvents();
}

void WDLGMYFTP::advance(int step, const QString &status)
{
    // Steps past the last one are clamped, so that for example step 12 of 10 shows the bar full at
    // 10.
    m_bar->setValue(std::min(step, m_bar->maximum()));
    m_status->setText(status);
    QCoreApplication::processEvents();
}

void WDLGMYFTP::end() { hide(); }

QString WDLGMYFTP::statusText() const { return m_status->text(); }

bool checkForUpdate(QWidget *shell, const QString &workDirectory, const QString &localVersion,
                    const app::update::UpdateCheckOptions &options)
{
    WDLGMYFTP dialog(shell);
    app::update::UpdateCheckOptions withDialog = options;
    withDialog.progress = &dialog;
    return app::update::CHKFORUPDATE(workDirectory, localVersion, withDialog);
}

bool onlineUpdate(QWidget *shell, const QString &workDirectory, const QString &localVersion,
                  const app::update::UpdateCheckOptions &options)
{
    WDLGMYFTP dialog(shell);
    app::update::UpdateCheckOptions withDialog = options;
    withDialog.progress = &dialog;
    return app::update::ONLINEUPDATE(workDirectory, localVersion, shell, withDialog);
}

} // namespace app::dialogs
