#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// What a command-line tool run by a test answered; exitCode is -1 when it crashed or hung.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with the arguments and waits up to 30 s for it to end.
inline ToolRun runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace testsupport
