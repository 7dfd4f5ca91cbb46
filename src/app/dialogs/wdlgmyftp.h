#pragma once

#include "app/update/updatecheck.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace app::dialogs {

// The download window of the update check: a status line and a progress bar, shown while
// the service pack arrives; the window keeps repainting while the download runs.
class WDLGMYFTP : public QDialog, public app::update::DownloadProgress
{
    Q_OBJECT

public:
    explicit WDLGMYFTP(QWidget *owner = nullptr);

    void begin(int steps, const QString &status) override;
    void advance(int step, const QString &status) override;
    void end() override;

    QString statusText() const;
    QProgressBar *progressBar() const { return m_bar; }

private:
    QLabel *m_status;
    QProgressBar *m_bar;
};

// The update check of the start-up (and the shell's TEST), with this window showing the
// download, owned by the shell; true when a newer service pack was found.
bool checkForUpdate(QWidget *shell, const QString &workDirectory, const QString &localVersion,
                    const app::update::UpdateCheckOptions &options = {});

// The "Online - Update" menu command: the update check with this window showing the
// download, owned by the shell; says so when nothing newer is found.
bool onlineUpdate(QWidget *shell, const QString &workDirectory, const QString &localVersion,
                  const app::update::UpdateCheckOptions &options = {});

} // namespace app::dialogs
