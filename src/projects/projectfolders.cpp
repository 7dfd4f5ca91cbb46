#include "projects/projectfolders.h"

#include <QRegularExpression>

namespace projects {
namespace {

bool isSeparator(QChar c) { return c == u'/' || c == u'\\'; }

// The length of the path's root: "X:\" 3, a leading separator 1, none 0.
qsizetype rootLength(const QString &path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    if (drive.match(path).hasMatch())
        return 3;
    return !path.isEmpty() && isSeparator(path.front()) ? 1 : 0;
}

} // namespace

QStringList folderFieldsInChangeOrder()
{
    return {QStringLiteral("Z_PFAD"), QStringLiteral("R_PFAD"), QStringLiteral("S_PFAD"),
            QStringLiteral("T_PFAD"), QStringLiteral("M_PFAD"), QStringLiteral("K_PFAD")};
}

QString withTrailingSeparator(const QString &folder)
{
    if (folder.isEmpty() || isSeparator(folder.back()))
        return folder;
    return folder + QLatin1Char('/');
}

QString withBaseFolder(const QString &field, const QString &base)
{
    // The first level below the root has at least one character.
    for (qsizetype i = rootLength(field) + 1; i < field.size(); ++i) {
        if (isSeparator(field.at(i)))
            return base + field.mid(i);
    }
    return field;
}

} // namespace projects
