#pragma once

#include <QString>
#include <QStringList>

namespace projects {

// The five most recently opened projects, in the settings store under HKEY_CURRENT_USER
// "SOFTWARE\Talvoro\Brelvane\Morvellian5\Projekte", values "1" (the latest) to "5"; a missing
// value is an empty place.
constexpr int kRecentProjectCount = 5;
QString recentProjectsKey();

// Always five entries.
QStringList readRecentProjects();
// Writes all five places, empty ones as the empty text.
void writeRecentProjects(const QStringList &entries);

// The list with `name` first: an entry equal to it (whole text, case-sensitive) moves up to
// place 1, otherwise every entry moves down one place and the fifth drops off. An empty name
// leaves the list as it is.
QStringList withProjectFirst(const QStringList &entries, const QString &name);

// Reads the list, puts the name first and writes all five places back.
void rememberRecentProject(const QString &name);

// The status text after opening: "1 Projekt geöffnet"; "0 Projekte geöffnet", "2 Projekte
// geöffnet", ...
QString openProjectsStatusText(int count);

} // namespace projects
