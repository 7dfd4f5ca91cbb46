#pragma once

#include "catalog/wdtaobjverw.h"

#include <QHash>
#include <QPair>
#include <QPointer>
#include <QVariant>

class QAbstractButton;
class QButtonGroup;

namespace platform {
class DwgPreviewControl;
}

namespace catalog::pages {

// What the built parameter pages share: the window's table while the page is bound, the
// window's flags, and writing fields.
class ParameterPage : public CatalogPage
{
    Q_OBJECT
public:
    explicit ParameterPage(WDTAOBJVERW *window);

    QWidget *fieldControl(const QString &field) const override;

protected:
    // Names the control from which the page writes that field itself; controls bound to a
    // field by name need no entry.
    void editsField(const QString &field, QWidget *control);
    // The window's table while this page is bound to it and it stands on a record, else none.
    maker::MYSERVER *record() const;
    RecordFlags &flags() const;
    bool busy() const;
    // Writes every field or none: when one write fails, the fields written before get their
    // old values back and the warning names the reason. A text longer than its character
    // field is refused before anything is written. True when all were written.
    bool writeFields(const QList<QPair<QString, QVariant>> &values, const QString &caption);
    // After the page wrote a field the flags depend on: every flag of the window is derived
    // from the record again, and the window hears at once that its flags changed.
    void flagsFromRecord();
    void warn(const QString &caption, const QString &text);
    // The block chooser over the window's support folders, owned by `owner`: the block name
    // as the chooser gave it, empty when none was chosen. Free memory is handed back after it.
    QString blockFromChooser(QWidget *owner);
    // The preview shows the drawing of the block found in the support folders, or nothing when
    // none holds it (or the name would reach outside them). A drawing whose picture cannot be
    // read goes to the program-wide handler and leaves the preview empty. True when a drawing
    // is shown.
    bool showBlockPreview(platform::DwgPreviewControl *preview, const QString &block);

private:
    QHash<QString, QPointer<QWidget>> m_fieldControls; // by field name in upper case
};

// The page of the tab of that name in a page list in tab order (the window's ATABS), whatever
// class it has; none when the name is no tab name or the list is shorter.
CatalogPage *pageOfTab(const QList<CatalogPage *> &pages, const QString &tabName);

// Selects the button of the group with that id without telling anybody; an id of no button
// leaves every button of the group released.
void selectInGroup(QButtonGroup *group, int id);

} // namespace catalog::pages
