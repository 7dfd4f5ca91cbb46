#pragma once

#include <QString>
#include <QStringList>

namespace platform::automation {

// Per-user D-Bus service activation files: with one in place, the session bus starts the
// server when a client asks for the ProgID and no process serves it. The functions taking a
// ProgID throw AutomationError (BadArgument) for one that busNameForProgId refuses.

// The user's data folder: $XDG_DATA_HOME, or ~/.local/share when XDG_DATA_HOME is unset or not
// absolute. The second form gives the folder of a process with these values of XDG_DATA_HOME
// and HOME.
QString userDataFolder();
QString userDataFolder(const QString &xdgDataHome, const QString &home);

// <user's data folder>/dbus-1/services: the bus reads the activation files there.
QString serviceDirectory();

// The file for a ProgID: <directory>/<bus name>.service.
QString serviceFilePath(const QString &progId, const QString &directory = serviceDirectory());

// Writes (or replaces) the file whose command starts the server: the program and its
// arguments, each quoted for the bus's command-line parser. False when the directory or the
// file cannot be written, or a part of the command holds a line break or another control
// character.
bool writeServiceFile(const QString &progId, const QStringList &command,
                      const QString &directory = serviceDirectory());

// Removes the file; a missing file is no failure. False when it exists and stays.
bool removeServiceFile(const QString &progId, const QString &directory = serviceDirectory());

} // namespace platform::automation
