/*
 * Shared helpers of the parameter pages. A per-page map records which control writes which field,
 * and the window's table is handed out only while it stands on a record. writeFields is
 * all-or-nothing: it first checks text lengths against the table structure, then restores the
 * fields it already wrote if a later write fails. flagsFromRecord then derives the window's flags
 * again and notifies the window. The two free functions find a page by its tab name and check a
 * button in a group without its signals.
 */
#include "catalog/pages/parameterpage.h"

#include "catalog/blockfiles.h"
#include "core/errorhandler.h"
#include "maker/system.h"
#include "platform/messageservice.h"
#include "platform/ui/dwgpreviewcontrol.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QSignalBlocker>

namespace catalog::pages {

ParameterPage::ParameterPage(WDTAOBJVERW *window) : CatalogPage(window) {}

QWidget *ParameterPage::fieldControl(const QString &field) const
{
    // Keys are stored upper-cased by editsField, so the lookup ignores case. A missing key, or a
    // control that has been destroyed, gives a null QPointer and falls through to the base lookup.
    if (QWidget *control = m_fieldControls.value(field.toUpper()))
        return control;
    return CatalogPage::fieldControl(field);
}

void ParameterPage::editsField(const QString &field, QWidget *control)
{
    m_fieldControls.insert(field.toUpper(), control);
}

maker::MYSERVER *ParameterPage::record() const
{
    maker::MYSERVER *table = SERVER();
    // A closed table, or one positioned before the first or after the last record, counts as no
    // record, so callers need only a null check.
    if (!table || !table->USED() || table->ISEOF() || table->ISBOF())
        return nullptr;
    return table;
}

RecordFlags &ParameterPage::flags() const
{
    return catalogWindow()->flags();
}

bool ParameterPage::busy() const
{
    return catalogWindow()->BUSY();
}

bool ParameterPage::writeFields(const QList<QPair<QString, QVariant>> &values, const QString &caption)
{
    maker::MYSERVER *table = record();
    if (!table) {
        warn(caption, QStringLiteral("Die Änderung konnte nicht übernommen werden!\r\nEs ist kein Objekt gewählt."));
        return false;
    }
    // The table layer would cut a text too long for its field; the user hears of it instead.
    const maker::Structure structure = table->DBSTRUCT();
    for (const auto &[field, value] : values) {
        // FIELDPOS is treated as one-based, hence the minus one. An index outside the structure
        // gives QList::value's default-constructed row.
        const maker::StructureRow row = structure.value(table->FIELDPOS(field) - 1);
        const QString text = value.toString();
        // Only string values for fields whose type starts with 'C' are checked. For example, a
        // 12-character text for a field of length 10 is refused here, before any field is touched.
        if (value.typeId() == QMetaType::QString && row.type.startsWith(u'C') && text.size() > row.length) {
            warn(caption, QStringLiteral("Die Änderung konnte nicht übernommen werden!\r\n\"") + text
                              + QStringLiteral("\" ist länger als ") + QString::number(row.length)
                              + QStringLiteral(" Zeichen."));
            return false;
        }
    }
    // Holds the old value of each field already written, in write order, for the rollback below.
    QList<QPair<QString, QVariant>> before;
    for (const auto &[field, value] : values) {
        const QVariant old = table->FIELDGET(field);
        if (!table->FIELDPUT(field, value)) {
            // The status is read before the restoring writes run, so the warning reports the
            // failed write.
            const QString reason = table->STATUS();
            // Restoring walks backwards, undoing the newest write first.
            for (auto it = before.crbegin(); it != before.crend(); ++it)
                table->FIELDPUT(it->first, it->second);
            warn(caption, QStringLiteral("Die Änderung konnte nicht übernommen werden!\r\n") + reason);
            return false;
        }
        // A field is added only after its write succeeded, so the failed field itself is never
        // written back.
        before.append({field, old});
    }
    return true;
}

void ParameterPage::flagsFromRecord()
{
    if (maker::MYSERVER *table = record())
        flags() = recordFlags(flagSource(*table));
    // Sent even without a record, so the window hears of its flags either way.
    catalogWindow()->NOTIFY(PAGE_NOTE_FLAGS);
}

void ParameterPage::warn(const QString &caption, const QString &text)
{
    platform::showMessageBox(caption, text, platform::MessageIcon::Warning, this);
}

QString ParameterPage::blockFromChooser(QWidget *owner)
{
    const auto &choose = catalogWindow()->dialogs().chooseBlock;
    // Without a chooser in the window's dialogs, the answer is empty, as when nothing was chosen.
    const QString block = choose ? choose(owner, catalogWindow()->SUPPORTPATH()) : QString();
    maker::FreeMemory(0);
    return block;
}

bool ParameterPage::showBlockPreview(platform::DwgPreviewControl *preview, const QString &block)
{
    const QString drawing = findBlockDrawing(catalogWindow()->SUPPORTPATH(), block);
    // No drawing found: the preview is cleared rather than left showing the previous block.
    if (drawing.isEmpty()) {
        preview->setDwgFileName(QString());
        return false;
    }
    // runGuarded's result is the answer, so a drawing that cannot be shown yields false.
    return core::runGuarded([&] { preview->setDwgFileName(drawing); });
}

CatalogPage *pageOfTab(const QList<CatalogPage *> &pages, const QString &tabName)
{
    const qsizetype position = WDTAOBJVERW::tabNames().indexOf(tabName);
    // The tab name's place in tabNames indexes the list: the third name gives pages.at(2), but
    // only if the list holds at least three pages.
    return position >= 0 && position < pages.size() ? pages.at(position) : nullptr;
}

void selectInGroup(QButtonGroup *group, int id)
{
    const bool exclusive = group->exclusive();
    // An exclusive group keeps one button checked, so clearing all of them needs exclusivity off;
    // the old setting is restored afterwards.
    group->setExclusive(false);
    for (QAbstractButton *button : group->buttons()) {
        // Each button's own signals are blocked while it is checked or released.
        const QSignalBlocker quiet(button);
        button->setChecked(group->id(button) == id);
    }
    group->setExclusive(exclusive);
}

} // namespace catalog::pages
