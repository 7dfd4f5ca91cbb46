/*
 * Test double for the shell opener: it records each URL instead of opening it and reports success.
 * It is the installed opener only while it lives, and it restores the previous one on destruction.
 */
#pragma once

#include "app/commands/shellopener.h"

#include <QList>

// Records what would be handed to the desktop; installed while it lives.
class RecordingShellOpener : public app::commands::ShellOpener
{
public:
    RecordingShellOpener() : m_previous(app::commands::installShellOpener(this)) {}
    ~RecordingShellOpener() override { app::commands::installShellOpener(m_previous); }
    RecordingShellOpener(const RecordingShellOpener &) = delete;
    RecordingShellOpener &operator=(const RecordingShellOpener &) = delete;

    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }

    QList<QUrl> opened;

private:
    app::commands::ShellOpener *m_previous;
};
