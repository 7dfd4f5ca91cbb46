/*
 * Lists the drawings of several folders in the table layer's collation order and holds the block
 * chooser's choice. The constructor gathers each folder's *.DWG files with a sort key and
 * stable-sorts them. page, numberOfChoice and DWG then work on that list and on the stored choice,
 * which may be a full path or a bare file name.
 */
#include "catalog/dwgchoice.h"

#include "maker/collationtext.h"
#include "maker/mydir.h"
#include "platform/cp1252.h"
#include "platform/pathresolver.h"
#include "xbase/collation.h"

#include <QDir>

#include <algorithm>
#include <string>
#include <utility>

namespace catalog {

namespace {

std::string collationKey(const QString &name)
{
    // The key is built as the table layer sorts: collation upper case, Windows-1252 bytes, then
    // the xbase sort key, so the list follows the table's order.
    const QByteArray bytes = platform::toWindows1252(maker::collationUpper(name));
    return xbase::collation::sortKey(std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace

QString fileNamePart(const QString &path)
{
    // The larger of the two positions handles either separator; with none it is -1 and mid(0)
    // gives the whole text.
    const qsizetype separator = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(separator + 1);
}

DwgChoice::DwgChoice(const QStringList &folders)
{
    std::vector<std::pair<std::string, DwgFile>> found;
    for (const QString &folder : folders) {
        const QString absolute = platform::FULLFOLDERPATH(folder);
        // The previews open the file where the listing found it, also when the caller's
        // folder is relative or spelled in another case than the disk's.
        const QDir onDisk(platform::resolvePath(absolute));
        for (const maker::MyDirEntry &entry : maker::MyDir(absolute + QStringLiteral("*.DWG")))
            found.emplace_back(collationKey(entry.name), DwgFile{entry.name, folder, onDisk.filePath(entry.name)});
    }
    // The sort is stable, so the same name in two folders keeps the earlier folder first.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    m_files.reserve(qsizetype(found.size()));
    for (auto &[key, file] : found)
        m_files.append(std::move(file));
}

QStringList DwgChoice::page(int first) const
{
    QStringList paths;
    for (int k = 0; k < pageSize; ++k) {
        const int number = first + k;
        // With 12 drawings, page(10) gives the paths of 10 to 12 and six empty strings.
        paths.append(number >= 1 && number <= count() ? m_files.at(number - 1).path : QString());
    }
    return paths;
}

int DwgChoice::numberOfChoice() const
{
    const QString name = fileNamePart(m_chosen);
    if (name.isEmpty())
        return 0;
    const auto found = std::find_if(m_files.cbegin(), m_files.cend(), [&name](const DwgFile &file) {
        return file.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    // Only file names are compared, so for a name found in two folders the earlier one's number is
    // given.
    return found == m_files.cend() ? 0 : int(found - m_files.cbegin()) + 1;
}

QString DwgChoice::DWG()
{
    m_chosen = fileNamePart(m_chosen);
    QString name = maker::collationUpper(m_chosen);
    // Every ".DWG" in the upper-cased name is removed: "plan.dwg" gives "PLAN", "A.DWG.DWG" gives
    // "A".
    name.remove(QStringLiteral(".DWG"));
    return name;
}

} // namespace catalog
