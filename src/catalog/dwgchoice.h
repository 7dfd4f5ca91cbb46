#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace catalog {

// A drawing found in one of the folders.
struct DwgFile
{
    QString name;   // the file name as the folder listing gives it, with its extension
    QString folder; // the folder as the caller passed it
    QString path;   // where the file is: the folder made absolute, as the disk spells it, and the name
};

// What the block chooser offers and what it chose, without a window: the drawings of the
// folders, paged nine at a time, and the choice, which is a drawing's path (chosen in a
// preview) or its file name (chosen in the list) and gives the block name.
class DwgChoice
{
public:
    static constexpr int pageSize = 9;

    // Lists the "*.DWG" files (extension in any case) of each folder, made absolute by
    // FULLFOLDERPATH, in the folders' order: the same name in two folders gives two entries;
    // a missing folder gives none. Sorted by the upper-case name in the table layer's
    // collation; equal names keep the folders' order.
    explicit DwgChoice(const QStringList &folders);
    DwgChoice() = default;

    // The drawings; a drawing's number is its position from 1.
    const QList<DwgFile> &DWGFILES() const { return m_files; }
    int count() const { return int(m_files.size()); }

    // The paths of the nine previews when drawing `first` is shown in the first: empty past
    // the last drawing.
    QStringList page(int first) const;

    // The number of the first drawing named as the choice's file-name part (ignoring case);
    // 0 when none is.
    int numberOfChoice() const;

    const QString &CHOSENDWG() const { return m_chosen; }
    void setCHOSENDWG(const QString &chosen) { m_chosen = chosen; }

    // The chosen block name: the file-name part of the choice in upper case, every ".DWG"
    // taken out; empty when nothing is chosen. Also shortens the choice to its file-name
    // part, so reading it again gives the same.
    QString DWG();

private:
    QList<DwgFile> m_files;
    QString m_chosen;
};

// The part of a path after its last separator ('/' or '\'); the whole text when it has none.
QString fileNamePart(const QString &path);

} // namespace catalog
