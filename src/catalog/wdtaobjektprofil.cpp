/*
 * Provides two dialogs for object profiles: a small modal editor for a profile's name and
 * description, and the modeless manager. The manager lists every profile from its own profile
 * table and runs the current, copy, settings, delete, export, import and merge actions on the
 * marked profile. Each list item carries the profile's table name and record number. markedRecord
 * moves the table to the marked record, so field reads that follow it refer to that profile. The
 * profile work is done by free functions such as makeProfileCurrent, copyProfile and
 * renameProfile; the manager shows their errors and then refills the list. ProfileDialogs bundles
 * the editor, the file dialog and the merge dialog as callables, and standard() supplies the real
 * ones.
 */
#include "catalog/wdtaobjektprofil.h"

#include "catalog/catalogshell.h"
#include "catalog/companion.h"
#include "catalog/exportdialogs.h"
#include "catalog/wdlgobjprofjoin.h"
#include "platform/cp1252.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"
#include "ui/dialogunits.h"
#include "ui/wdlganimation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace catalog {

namespace {

const QString PNAME = QStringLiteral("PNAME");
const QString INFO = QStringLiteral("INFO");
const QString DATEI = QStringLiteral("DATEI");
// Qt::UserRole holds the table name (DATEI) and RecordRole the record number, so one item keeps
// both.
constexpr int RecordRole = Qt::UserRole + 1;

QPushButton *pushButton(QWidget *form, const char *name, const QString &text, const QString &tip, int x, int y, int w,
                        int h)
{
    auto *button = new QPushButton(text, form);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    ui::placeInDialogUnits(*button, {x, y, w, h});
    return button;
}

// Labels align to the top left and wrap, so multi-line captions like the current profile's fit
// their box.
QLabel *text(QWidget *form, const char *name, const QString &caption, int x, int y, int w, int h)
{
    auto *label = new QLabel(caption, form);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    ui::placeInDialogUnits(*label, {x, y, w, h});
    return label;
}

// Defaults to a single OK button and returns the button that was pressed.
platform::MessageResult box(QWidget *owner, const QString &caption, const QString &message, platform::MessageIcon icon,
                            platform::MessageButtons buttons = platform::MessageButtons::Ok, int defaultButton = 1)
{
    platform::MessageBoxRequest request;
    request.caption = caption;
    request.text = message;
    request.icon = icon;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.owner = owner;
    return platform::messageService().showMessage(request);
}

} // namespace

WDLGNEUESPROFIL::WDLGNEUESPROFIL(QWidget *owner, int mode)
    : maker::MYDIALOGWINDOW(owner, true), m_name(new QLineEdit(this)), m_info(new QPlainTextEdit(this))
{
    // Mode 2 gets the edit title; any other mode gets the create title.
    setWindowTitle(mode == 2 ? QStringLiteral("Profil ändern") : QStringLiteral("Profil erstellen"));
    text(this, "FTNAME", QStringLiteral("&Name:"), 4, 6, 53, 12)->setBuddy(m_name);
    m_name->setObjectName(QStringLiteral("SLENAME"));
    m_name->setToolTip(QStringLiteral("Name des neuen Objektprofils"));
    ui::placeInDialogUnits(*m_name, {4, 20, 233, 12});
    text(this, "TXTBESCHREIBUNG", QStringLiteral("&Beschreibung:"), 4, 41, 53, 12)->setBuddy(m_info);
    m_info->setObjectName(QStringLiteral("MLEINFO"));
    m_info->setToolTip(QStringLiteral("Beschreibung des neuen Objektprofils (kann beliebig lang sein)"));
    ui::placeInDialogUnits(*m_info, {4, 56, 233, 36});
    QPushButton *ok = pushButton(this, "PBOK", QStringLiteral("OK"),
                                 QStringLiteral("Eingaben speichern und Dialog beenden (RETURN)"), 118, 100, 53, 12);
    ok->setDefault(true);
    QPushButton *cancel = pushButton(this, "PBABBRUCH", QStringLiteral("Abbrechen"),
                                     QStringLiteral("Eingaben verwerfen und Dialog beenden (ESC)"), 184, 100, 53, 12);
    connect(ok, &QPushButton::clicked, this, &WDLGNEUESPROFIL::PBOK);
    connect(cancel, &QPushButton::clicked, this, &WDLGNEUESPROFIL::PBABBRUCH);
    ui::resizeToDialogUnits(*this, {242, 120});
}

QString WDLGNEUESPROFIL::PROFILNAME() const
{
    return m_name->text();
}

void WDLGNEUESPROFIL::setPROFILNAME(const QString &name)
{
    m_name->setText(name);
    // A name equal to STANDARD_PROFILE, ignoring surrounding blanks and case, disables the name
    // field.
    m_name->setEnabled(name.trimmed().compare(STANDARD_PROFILE, Qt::CaseInsensitive) != 0);
}

QString WDLGNEUESPROFIL::PROFILINFO() const
{
    return m_info->toPlainText();
}

void WDLGNEUESPROFIL::setPROFILINFO(const QString &info)
{
    m_info->setPlainText(info);
}

void WDLGNEUESPROFIL::PBOK()
{
    // A blank name is refused, and focus returns to the name field.
    if (m_name->text().trimmed().isEmpty()) {
        box(this, windowTitle(), QStringLiteral("Bitte geben Sie einen Namen für das Profil ein."),
            platform::MessageIcon::Warning);
        m_name->setFocus();
        return;
    }
    // The profile table could store neither text as it is: the dialog stays open with both.
    const struct
    {
        // A reference to the namespace constants, which outlive the loop.
        const QString &field;
        QString text;
        QWidget *control;
    } entries[] = {{PNAME, m_name->text(), m_name}, {INFO, m_info->toPlainText(), m_info}};
    for (const auto &entry : entries) {
        // The name is checked before the description. The first character Windows-1252 cannot hold
        // is reported together with its field, and that control gets the focus.
        if (const QString character = platform::firstCharacterOutsideWindows1252(entry.text); !character.isEmpty()) {
            box(this, windowTitle(), platform::tableCharacterRefusal(character, entry.field),
                platform::MessageIcon::Warning);
            entry.control->setFocus();
            return;
        }
    }
    ENDDIALOG(1);
}

void WDLGNEUESPROFIL::PBABBRUCH()
{
    ENDDIALOG(2);
}

ProfileDialogs ProfileDialogs::standard()
{
    ProfileDialogs dialogs;
    // Returns the name and info only when the dialog ended with 1; cancel gives nullopt.
    dialogs.editProfile = [](QWidget *owner, int mode, const QString &name,
                             const QString &info) -> std::optional<std::pair<QString, QString>> {
        WDLGNEUESPROFIL dialog(owner, mode);
        dialog.setPROFILNAME(name);
        dialog.setPROFILINFO(info);
        if (dialog.SHOW() != 1)
            return std::nullopt;
        return std::pair{dialog.PROFILNAME(), dialog.PROFILINFO()};
    };
    dialogs.fileDialog = ui::showFileDialog;
    dialogs.join = [](QWidget *owner, maker::dbObjProf &profiles) {
        WDLGOBJPROFJOIN dialog(owner, profiles);
        // The result is not used, and the manager's list is not refreshed after the merge.
        dialog.SHOW();
    };
    return dialogs;
}

WDTAOBJEKTPROFIL::WDTAOBJEKTPROFIL(QWidget *owner, CatalogShell *shell, ProfileDialogs dialogs)
    : maker::MYDIALOGWINDOW(owner, false), m_shell(shell), m_dialogs(std::move(dialogs)),
      m_list(new QListWidget(this)), m_current(text(this, "FTAKTPROFIL", QStringLiteral("Aktuelles Profil:"), 11, 9, 247, 28)),
      m_infoText(text(this, "FTINFO", QStringLiteral("Info"), 11, 147, 247, 38))
{
    setWindowTitle(QStringLiteral("Objektprofile verwalten"));
    m_list->setObjectName(QStringLiteral("LSTPROFILE"));
    m_list->setToolTip(QStringLiteral("Liste der vorhandenen Objektprofile"));
    m_list->setSortingEnabled(true);
    ui::placeInDialogUnits(*m_list, {11, 45, 247, 94});
    struct Button
    {
        const char *name, *caption, *tip;
        int y, h;
    };
    const Button buttons[] = {
        {"PBAKTUELL", "&Aktuell", "Markiertes Profil als aktuelles Profil setzen", 9, 13},
        {"PBNEU", "&Kopieren...", "Neues Profil auf Basis des markierten Profils erstellen", 28, 12},
        {"PBEINSTELL", "&Einstellungen..", "Einstellungen des markierten Profils ändern", 46, 13},
        {"PBLOESCHEN", "&Löschen", "markiertes Profil löschen", 65, 12},
        {"PBEXPORT", "E&xportieren...", "Markiertes Profil exportieren", 83, 13},
        {"PBIMPORT", "&Importieren...", "Neues Profil importieren", 102, 12},
        {"PBJOIN", "Ab&gleichen...", "Daten aus zwei Objektprofilen abgleichen", 120, 12},
        {"PBOK", "Beenden", "Verwaltung der Objektprofile beenden", 172, 13},
    };
    for (const Button &b : buttons) {
        QPushButton *push = pushButton(this, b.name, QString::fromUtf8(b.caption), QString::fromUtf8(b.tip), 266, b.y,
                                       60, b.h);
        const QByteArray method(b.name);
        // The same dispatch by object name as in the merge dialog: each slot below carries its
        // button's name.
        connect(push, &QPushButton::clicked, this, [this, method] { QMetaObject::invokeMethod(this, method.constData()); });
    }
    button(QStringLiteral("PBOK"))->setDefault(true);
    ui::resizeToDialogUnits(*this, {332, 192});

    // The list is filled before currentItemChanged is connected.
    fillList();
    connect(m_list, &QListWidget::currentItemChanged, this, &WDTAOBJEKTPROFIL::LISTBOXSELECT);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &WDTAOBJEKTPROFIL::PBAKTUELL);
    // When locateCurrentProfile does not find the profile, this callback only shows the warning;
    // the name it returns becomes m_currentName.
    m_currentName = locateCurrentProfile(m_profiles, [this](const QString &name) {
        platform::showMessageBox(QStringLiteral("Objektprofil"),
                                 QStringLiteral("Ich habe das Profil ") + name
                                     + QStringLiteral(" nicht gefunden! Ich setze das Standardprofil"),
                                 platform::MessageIcon::Warning);
    });
    markProfile(m_currentName);
    REFRESHINFOS();
    CHKPBLOESCHEN();
}

WDTAOBJEKTPROFIL::~WDTAOBJEKTPROFIL() = default;

QPushButton *WDTAOBJEKTPROFIL::button(const QString &name) const
{
    return findChild<QPushButton *>(name);
}

void WDTAOBJEKTPROFIL::fillList()
{
    // Blocks the signals so that clearing and refilling does not run LISTBOXSELECT on a half-built
    // list.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (m_profiles.GOTOP(); !m_profiles.ISEOF(); m_profiles.SKIP()) {
        auto *item = new QListWidgetItem(m_profiles.FIELDGETTRIM(PNAME).trimmed());
        item->setData(Qt::UserRole, m_profiles.FIELDGETTRIM(DATEI).trimmed());
        // The record number is stored so that GOTO finds this profile even though the list is
        // sorted by name.
        item->setData(RecordRole, m_profiles.RECNO());
        m_list->addItem(item);
    }
}

bool WDTAOBJEKTPROFIL::markProfile(const QString &name)
{
    for (int row = 0; row < m_list->count(); ++row) {
        // The comparison is exact and case-sensitive; only the searched name is trimmed.
        if (m_list->item(row)->text() == name.trimmed()) {
            m_list->setCurrentRow(row);
            // Called for its side effect of moving the table to the matched record.
            markedRecord();
            return true;
        }
    }
    return false;
}

QString WDTAOBJEKTPROFIL::markedName() const
{
    return m_list->currentItem() ? m_list->currentItem()->text() : QString();
}

// Returns 0 when nothing is marked or GOTO cannot reach the record; callers test for 0 as meaning
// none.
quint32 WDTAOBJEKTPROFIL::markedRecord()
{
    if (!m_list->currentItem())
        return 0;
    const quint32 recno = m_list->currentItem()->data(RecordRole).toUInt();
    return m_profiles.GOTO(recno) && !m_profiles.ISEOF() ? recno : 0;
}

void WDTAOBJEKTPROFIL::REFRESHINFOS()
{
    // The label shows m_currentName, not the marked profile, while the info field shows the marked
    // one.
    m_current->setText(QStringLiteral("Aktuelles Profil:\r\n") + m_currentName);
    m_infoText->setText(markedRecord() ? m_profiles.FIELDGET(INFO).toString() : QString());
}

void WDTAOBJEKTPROFIL::CHKPBLOESCHEN()
{
    const QString marked = markedName();
    // Deletion is allowed only for a marked profile that is neither the current one nor named
    // STANDARD in any case, so "Standard" also keeps the button off.
    button(QStringLiteral("PBLOESCHEN"))
        ->setEnabled(!marked.isEmpty() && marked != m_currentName && marked.toUpper() != u"STANDARD");
}

void WDTAOBJEKTPROFIL::LISTBOXSELECT()
{
    CHKPBLOESCHEN();
    // Refreshes the info field like REFRESHINFOS but leaves the current-profile label alone.
    m_infoText->setText(markedRecord() ? m_profiles.FIELDGET(INFO).toString() : QString());
}

void WDTAOBJEKTPROFIL::REFRESHVIEW()
{
    // The marked name is kept across the reload. If that profile is gone, the view falls back to
    // STANDARD_PROFILE.
    const QString marked = markedName();
    m_profiles.REFRESH();
    fillList();
    if (!markProfile(marked))
        markProfile(STANDARD_PROFILE);
    // Needed because the signals were blocked during fillList.
    LISTBOXSELECT();
}

void WDTAOBJEKTPROFIL::setStatus(const QString &message)
{
    if (m_shell)
        m_shell->setStatusText(message);
}

void WDTAOBJEKTPROFIL::problem(const QString &caption, const QString &message)
{
    box(this, caption, message, platform::MessageIcon::Warning);
}

void WDTAOBJEKTPROFIL::informRenamed(const QString &name)
{
    box(this, QStringLiteral("Neues Objektprofil"),
        QStringLiteral("Der von Ihnen eingegebene Name ist bereits vorhanden!\r\nIch ändere den Namen zu ") + name,
        platform::MessageIcon::Information);
}

void WDTAOBJEKTPROFIL::PBAKTUELL()
{
    QPushButton *close = button(QStringLiteral("PBOK"));
    // The close button stays off while the switch runs.
    close->setEnabled(false);
    QString error;
    if (makeProfileCurrent(m_profiles, markedName(), &error)) {
        m_currentName = markedName();
        CHKPBLOESCHEN();
        REFRESHINFOS();
        // The companion server is reopened for the profile that has just become current.
        openCompanionServer(maker::GetCurrentProfile(true));
    } else {
        problem(QStringLiteral("Objektprofil"), error);
    }
    close->setEnabled(true);
}

void WDTAOBJEKTPROFIL::PBNEU()
{
    if (!markedRecord())
        return;
    // Read right after markedRecord, while the table is still on the marked record.
    const QString source = m_profiles.FIELDGETTRIM(DATEI).trimmed();
    // Mode 1 with an empty name and info, so the copy starts blank.
    const auto entered = m_dialogs.editProfile(this, 1, {}, {});
    if (!entered)
        return;
    QString error;
    // An empty result means failure. A duplicate name may be changed, and informRenamed tells the
    // user the new one.
    const QString datei = copyProfile(m_profiles, source, entered->first, entered->second,
                                      [this](const QString &name) { informRenamed(name); }, &error);
    if (datei.isEmpty()) {
        setStatus(entered->first.trimmed() + QStringLiteral(" nicht erzeugt!"));
        problem(QStringLiteral("Neues Objektprofil"), QStringLiteral("Das Profil wurde nicht erzeugt!\r\n") + error);
    } else {
        setStatus(datei + QStringLiteral(" wurde aus ") + source + QStringLiteral(" erzeugt!"));
    }
    // Refreshed either way, so a new profile appears in the list.
    REFRESHVIEW();
}

void WDTAOBJEKTPROFIL::PBEINSTELL()
{
    const quint32 recno = markedRecord();
    if (!recno)
        return;
    const auto entered =
        m_dialogs.editProfile(this, 2, m_profiles.FIELDGETTRIM(PNAME).trimmed(), m_profiles.FIELDGET(INFO).toString());
    if (!entered)
        return;
    QString error;
    if (!renameProfile(m_profiles, recno, entered->first, entered->second, &error)) {
        problem(QStringLiteral("Objektprofil-Eigenschaften"), error);
        return;
    }
    // Compared against the item's old text before it is overwritten, so the current-profile label
    // follows the rename.
    if (m_currentName == m_list->currentItem()->text())
        m_currentName = entered->first.trimmed();
    // Setting the text first lets REFRESHVIEW find the same profile by its new name.
    m_list->currentItem()->setText(entered->first.trimmed());
    REFRESHVIEW();
    REFRESHINFOS();
}

void WDTAOBJEKTPROFIL::PBLOESCHEN()
{
    const quint32 recno = markedRecord();
    // Checking the button's state keeps the rules of CHKPBLOESCHEN even when the slot is called
    // directly.
    if (!recno || !button(QStringLiteral("PBLOESCHEN"))->isEnabled())
        return;
    const QString caption = QStringLiteral("Profil löschen");
    // With YesNo, default 2 makes the second button the default, so Return does not delete.
    if (box(this, caption,
            QStringLiteral("Wollen Sie das Profil ") + markedName() + QStringLiteral("\r\n")
                + QStringLiteral("wirklich löschen?"),
            platform::MessageIcon::Warning, platform::MessageButtons::YesNo, 2)
        != platform::MessageResult::Yes)
        return;
    QString error;
    // The error is shown, but the list is refilled either way.
    if (!deleteProfile(m_profiles, recno, &error))
        problem(caption, error);
    m_profiles.REFRESH();
    fillList();
    // After a deletion the mark goes to the standard profile.
    markProfile(STANDARD_PROFILE);
    LISTBOXSELECT();
}

void WDTAOBJEKTPROFIL::PBEXPORT()
{
    if (!markedRecord())
        return;
    const QString name = m_profiles.FIELDGETTRIM(PNAME).trimmed();
    const QString datei = m_profiles.FIELDGETTRIM(DATEI).trimmed();
    const QString caption = QStringLiteral("Objektprofil exportieren");
    const QFileInfo table(platform::resolvePath(profileFile(datei, QStringLiteral(".DBF"))));
    // Missing table data is reported before any file is asked for.
    if (!table.isFile()) {
        problem(caption, QStringLiteral("Die Tabelle ") + datei + QStringLiteral(".DBF des Profils ") + name
                             + QStringLiteral(" ist nicht vorhanden."));
        return;
    }
    ui::FileDialogRequest request;
    request.caption = QStringLiteral("Objekprofil exportieren");
    request.initialName = name + QStringLiteral(".OED");
    request.filters = {QStringLiteral("Objektprofil-Export-Datei (*.OED)"),
                       QStringLiteral("Objektprofil-Export-Datei (Format 2000i) (*.OED)")};
    // A filterIndex of 2 gives Table form and any other index gives Archive. The same mapping
    // serves the callback and the export after it, so the files checked match the form written.
    const auto formOf = [](const ui::FileDialogAnswer &answer) {
        return answer.filterIndex == 2 ? ExportForm::Table : ExportForm::Archive;
    };
    const ui::FileDialogAnswer answer =
        askExportFile(this, m_dialogs.fileDialog, request,
                      {caption, QStringLiteral("Objekprofil exportieren"), table.size(), {},
                       [&](const ui::FileDialogAnswer &chosen) { return profileExportFiles(chosen.file, formOf(chosen)); }});
    // An empty file name means the user cancelled.
    if (answer.file.isEmpty())
        return;
    const ExportForm form = formOf(answer);
    ui::WDLGANIMATION progress(this, QStringLiteral("Objekprofil exportieren"));
    progress.setINFO(QStringLiteral("Objektprofil ") + name);
    QCoreApplication::processEvents();
    progress.SHOW();
    QString error;
    bool exported = false;
    // exported is captured by reference and set by the work that RUN performs.
    progress.RUN([&] { exported = exportProfile(datei, answer.file, form, &error); });
    progress.ENDDIALOG();
    // Every outcome, success included, is shown through problem, with a warning icon.
    if (!exported)
        problem(caption, QStringLiteral("Das Objektprofil konnte nicht exportiert werden!\r\n") + error);
    else if (form == ExportForm::Archive)
        problem(caption, QStringLiteral("Ich habe das Objektprofil in die Datei ") + answer.file
                             + QStringLiteral(" exportiert."));
    else
        problem(caption, QStringLiteral("Die Datei ") + answer.file + QStringLiteral(" wurde erstellt.")
                             + QStringLiteral("\r\n") + QStringLiteral("Bitte beachten Sie, dass Sie bei der Weitergabe Ihres ")
                             + QStringLiteral("\r\n")
                             + QStringLiteral("Objektprofils folgende Dateien berücksichtigen müssen:")
                             + QStringLiteral("\r\n") + QStringLiteral("\r\n") + answer.file + QStringLiteral(" und ")
                             + QStringLiteral("\r\n") + exportMemoFile(answer.file));
}

void WDTAOBJEKTPROFIL::PBIMPORT()
{
    const QString caption = QStringLiteral("Objektdaten importieren");
    const QString file = askImportFile(this, m_dialogs.fileDialog, caption,
                                       QStringLiteral("Objektdaten-Export-Datei (*.OED)"),
                                       profileFile(QStringLiteral("X"), QStringLiteral(".DBF")));
    if (file.isEmpty())
        return;
    QString base = QFileInfo(file).fileName();
    // Removes every occurrence of ".OED", case-sensitively. "ALT.OED" gives "ALT", but ".oed"
    // stays.
    base.remove(QStringLiteral(".OED"));
    ui::WDLGANIMATION progress(this, caption);
    QCoreApplication::processEvents();
    progress.setINFO(QStringLiteral("Objektprofil ") + base);
    progress.SHOW();
    QString error;
    const QString datei = importProfile(
        m_profiles, file, [this](const QString &name) { informRenamed(name); }, &error,
        [&progress](const std::function<void()> &work) { progress.RUN(work); });
    progress.ENDDIALOG();
    if (datei.isEmpty()) {
        setStatus(base + QStringLiteral(" nicht erzeugt!"));
        problem(caption, QStringLiteral("Ich kann die Daten nicht importieren!\r\n") + error);
    } else {
        setStatus(datei + QStringLiteral(" wurde erzeugt!"));
    }
    REFRESHVIEW();
}

void WDTAOBJEKTPROFIL::PBJOIN()
{
    // The merge dialog gets the same profile table that this manager lists.
    m_dialogs.join(this, m_profiles);
}

void WDTAOBJEKTPROFIL::PBOK()
{
    // Closes the modeless window; no result code is set.
    close();
}

} // namespace catalog
