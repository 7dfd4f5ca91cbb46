/*
 * Shows and saves a project record's info page: the project name, six folder fields with folder
 * buttons, the creation and change dates and the description, all read and written through the
 * record server. Each push button calls the method named by its own object name. The two save
 * buttons start disabled, are enabled by user edits and cleared again by any server notification
 * but a field change. saveRecord checks the name before writing, and offerPendingEdits asks
 * whether to save pending edits and tells the caller whether it may go on.
 */
#include "projects/ui/tab_info.h"

#include "projects/pm_db.h"
#include "projects/projectfolders.h"
#include "projects/ui/choosefolder.h"

#include "maker/myserver.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"
#include "ui/dialogunits.h"
#include "ui/lockedtable.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace projects {
namespace {

// One row of the folder grid: the label's caption, the record field shown in the read-only edit
// and used as its object name, the folder button's object name (also the method its click calls)
// and the button's tool tip.
struct FolderRow
{
    const char *label;
    const char *field;
    const char *button;
    const char *toolTip;
};

// The order here is the grid's row order, rows 1 to 6 below the name.
constexpr FolderRow kFolderRows[] = {
    {"&Zeichnungen:", "Z_PFAD", "PBSUCHEZ_PFAD", "Verzeichnis für Zeichnungen ändern"},
    {"&Rasterdaten:", "R_PFAD", "PBSUCHER_PFAD", "Verzeichnis für Rasterdaten ändern"},
    {"&Sachdaten:", "S_PFAD", "PBSUCHES_PFAD", "Verzeichnis für Sachdaten ändern"},
    {"&Texte:", "T_PFAD", "PBSUCHET_PFAD", "Verzeichnis für Texte ändern"},
    {"T&abellen:", "K_PFAD", "PBSUCHEK_PFAD", "Verzeichnis für Tabellen ändern"},
    {"&Multimedia:", "M_PFAD", "PBSUCHEM_PFAD", "Verzeichnis für Multimedia-Daten ändern"},
};

QLineEdit *lineEdit(const char *name, bool readOnly, const char *toolTip = nullptr)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(readOnly);
    if (toolTip)
        edit->setToolTip(QString::fromUtf8(toolTip));
    return edit;
}

QLabel *label(const char *caption, QWidget *buddy = nullptr)
{
    auto *text = new QLabel(QString::fromUtf8(caption));
    // The buddy lets the label's underlined letter put the focus in its edit.
    text->setBuddy(buddy);
    return text;
}

// A folder button ("..."): DIRSEL.BMP of the work directory, when there is one, is drawn
// stretched over the button's face after the button itself, so its frame and pressed state
// stay visible.
class FolderButton : public QPushButton
{
public:
    explicit FolderButton(const QPixmap &picture) : QPushButton(QStringLiteral("...")), m_picture(picture) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        // A null picture, with no work directory or a file that did not load, leaves the plain
        // "..." button.
        if (m_picture.isNull())
            return;
        QPainter painter(this);
        // Inset 3 pixels on each side: on a 30 by 20 button the picture fills the 24 by 14
        // rectangle from (3, 3).
        painter.drawPixmap(rect().adjusted(3, 3, -3, -3), m_picture);
    }

private:
    QPixmap m_picture;
};

bool askYesNo(QWidget *owner, const QString &text)
{
    platform::MessageBoxRequest question;
    question.caption = QStringLiteral("Projektänderungen");
    question.text = text;
    question.icon = platform::MessageIcon::Question;
    question.buttons = platform::MessageButtons::YesNo;
    question.owner = owner;
    // True only for Yes.
    return platform::messageService().showMessage(question) == platform::MessageResult::Yes;
}

} // namespace

TAB_INFO::TAB_INFO(QWidget *owner, maker::MYSERVER *server, std::function<void()> closeProject)
    : ui::MYDATAWINDOW(owner, server), m_closeProject(std::move(closeProject))
{
    setObjectName(QStringLiteral("TAB_INFO"));
    setWindowFlags(Qt::Widget);
    // connectEditChanges looks up the edits buildForm created, so it must come after it; the save
    // buttons start disabled because nothing is edited yet.
    buildForm();
    bindControls();
    connectEditChanges();
    button("PB_CHANGE")->setEnabled(false);
    button("PB_CHANGEINFO")->setEnabled(false);
}

QPushButton *TAB_INFO::button(const char *name) const
{
    // Null when the form has no push button of that name.
    return formView()->findChild<QPushButton *>(QLatin1String(name));
}

void TAB_INFO::buildForm()
{
    const QString workDirectory = maker::workDirectory();
    // One picture, loaded once, for every folder button; no work directory gives a null picture.
    const QPixmap folderPicture = workDirectory.isEmpty() ? QPixmap()
        : QPixmap(platform::resolvePath(QDir(workDirectory).filePath(QStringLiteral("DIRSEL.BMP"))));
    const auto pushButton = [this, &folderPicture](const char *name, const char *caption, const char *toolTip) {
        const QString text = QString::fromUtf8(caption);
        QPushButton *b = text == u"..." ? new FolderButton(folderPicture) : new QPushButton(text);
        if (text == u"...")
            b->setFixedWidth(ui::dialogUnitsToPixels(b->font(), {18, 12}).width());
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QString::fromUtf8(toolTip));
        const QByteArray method(name);
        // The method is looked up by the button's object name at each click, such as "PBCHANGEDIR"
        // calling PBCHANGEDIR(); the capture holds its own copy of the name.
        connect(b, &QPushButton::clicked, this, [this, method] { QMetaObject::invokeMethod(this, method.constData()); });
        return b;
    };

    auto *system = new QGroupBox(QStringLiteral("&System"));
    system->setObjectName(QStringLiteral("GB_VERZEICHNISSE"));
    auto *systemGrid = new QGridLayout(system);
    QLineEdit *name = lineEdit("P_NAME", false, "Projektname");
    systemGrid->addWidget(label("&Name:", name), 0, 0);
    // The name spans the edit and button columns, as it has no folder button.
    systemGrid->addWidget(name, 0, 1, 1, 2);
    int row = 1;
    for (const FolderRow &folder : kFolderRows) {
        QLineEdit *edit = lineEdit(folder.field, true);
        systemGrid->addWidget(label(folder.label, edit), row, 0);
        systemGrid->addWidget(edit, row, 1);
        systemGrid->addWidget(pushButton(folder.button, "...", folder.toolTip), row, 2);
        ++row;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pushButton("PBCHANGEDRIVE", "Laufwerk", "Ändert das Laufwerk für alle Verzeichnisse"));
    buttons->addWidget(pushButton("PBCHANGEDIR", "Verzeichnis", "Basisverzeichnis für alle Einträge ändern"));
    buttons->addStretch();
    buttons->addWidget(pushButton("PB_CHANGE", "S&peichern", "Änderungen an der Verzeichnisstruktur speichern"));
    // Row 7, after the six folder rows, spanning all three columns.
    systemGrid->addLayout(buttons, row, 0, 1, 3);

    auto *info = new QGroupBox(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("GROUPBOX2"));
    auto *infoGrid = new QGridLayout(info);
    const std::pair<const char *, const char *> dates[] = {
        {"Erstellt am:", "FIRSTWRITE"}, {"um:", "FIRSTTIME"}, {"Zuletzt bearbeitet am:", "LASTWRITE"}, {"um:", "LASTTIME"}};
    row = 0;
    for (const auto &[caption, field] : dates) {
        QLineEdit *edit = lineEdit(field, true);
        infoGrid->addWidget(label(caption, edit), row, 0);
        infoGrid->addWidget(edit, row, 1);
        ++row;
    }

    auto *description = new QGroupBox(QStringLiteral("&Beschreibung"));
    description->setObjectName(QStringLiteral("GB_INFO"));
    auto *descriptionLayout = new QVBoxLayout(description);
    auto *text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("INFO"));
    text->setToolTip(QStringLiteral("Beliebig lange Beschreibung des Projektes"));
    descriptionLayout->addWidget(text);
    auto *saveInfo = new QHBoxLayout;
    saveInfo->addStretch();
    saveInfo->addWidget(pushButton("PB_CHANGEINFO", "Sp&eichern", "Änderungen der Info zum Projekt speichern"));
    descriptionLayout->addLayout(saveInfo);

    auto *left = new QVBoxLayout;
    left->addWidget(system);
    left->addWidget(info);
    auto *page = new QHBoxLayout(formView());
    page->addLayout(left, 1);
    // Equal stretch gives both halves the same share of the width.
    page->addWidget(description, 1);
}

void TAB_INFO::connectEditChanges()
{
    // textEdited fires only on typing, not when the record's value is set, so showing a record
    // enables nothing; without a server the button stays off.
    for (QLineEdit *edit : formView()->findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textEdited, this, [this] { button("PB_CHANGE")->setEnabled(SERVER() != nullptr); });
    // textChanged, unlike textEdited, also fires when code sets the text; the notification handler
    // below clears the buttons again.
    connect(formView()->findChild<QPlainTextEdit *>(QStringLiteral("INFO")), &QPlainTextEdit::textChanged, this,
            [this] { button("PB_CHANGEINFO")->setEnabled(SERVER() != nullptr); });
    // A record shown afresh (another record, or the current one read again) has no unsaved
    // changes.
    if (SERVER()) {
        // Only a server present when the page is built is watched; every notification kind but
        // FieldChanged clears both save buttons.
        connect(SERVER(), &maker::MYSERVER::notified, this, [this](maker::Notification kind) {
            if (kind != maker::Notification::FieldChanged) {
                button("PB_CHANGE")->setEnabled(false);
                button("PB_CHANGEINFO")->setEnabled(false);
            }
        });
    }
}

bool TAB_INFO::saveRecord()
{
    maker::MYSERVER *server = SERVER();
    if (!server)
        return false;
    // A true result from refuseUnstorableText ends the save before any name check.
    if (ui::refuseUnstorableText(this, *binder(), QStringLiteral("Projektänderungen")))
        return false;
    const QString nameField = QString::fromLatin1(fields::P_NAME);
    const QString name = server->FIELDGETTRIM(nameField).trimmed();
    QString refusal;
    QString lockedOut;
    // The checks run in order: blank name, name taken, table locked, then m_nameCheck, and the
    // first that applies decides; a retry calls saveRecord again, so every check runs anew, and
    // declining ends with false.
    if (name.isEmpty())
        refusal = blankProjectNameWarning();
    else if (isProjectNameTaken(name, server->RECNO(), &lockedOut))
        refusal = QStringLiteral("Das Projekt >") + name +
                  QStringLiteral("< existiert bereits! Wählen Sie im Menü 'Projekt öffnen' oder geben "
                                 "Sie einen anderen Projektnamen ein!");
    else if (!lockedOut.isEmpty())
        // The name cannot be checked while another program holds the table: the edits stay.
        return ui::retryLockedTable(this, QStringLiteral("Projektänderungen"), lockedOut) && saveRecord();
    else if (m_nameCheck)
        refusal = m_nameCheck(name);
    if (!refusal.isEmpty()) {
        platform::showMessageBox(QStringLiteral("Projektänderungen"), refusal, platform::MessageIcon::Warning, this);
        return false;
    }
    // The field is written only when its value differs from the trimmed name.
    if (server->FIELDGETTRIM(nameField) != name)
        server->FIELDPUT(nameField, name);
    if (!SAVERECORD())
        return false;
    // Emitted only after SAVERECORD succeeded.
    emit recordSaved();
    return true;
}

ui::RecordNaming TAB_INFO::recordNaming() const
{
    const QString name = SERVER() ? SERVER()->FIELDGETTRIM(QString::fromLatin1(fields::P_NAME)).trimmed() : QString();
    // Without a server the naming gets an empty name.
    return ui::RecordNaming::neuter(QStringLiteral("Projekt"), name);
}

void TAB_INFO::PB_CHANGEINFO()
{
    // Edits that were not written (a lock, a field another program changed too) stay to be
    // saved again.
    if (saveRecord())
        button("PB_CHANGEINFO")->setEnabled(false);
}

// Closing is offered only after a successful save, and m_closeProject is only called when set;
// answering No to the first question reads the record again, dropping the edits.
void TAB_INFO::PB_CHANGE()
{
    if (askYesNo(this, QStringLiteral("Eine Änderung der Projektverzeichnisse führt möglicherweise dazu, daß Ihre "
                                      "bisher erzeugten Daten nicht mehr gefunden werden!\r\n"
                                      "Wollen Sie die Änderungen trotzdem speichern?"))) {
        if (saveRecord() &&
            askYesNo(this, QStringLiteral("Die Änderungen in der Projektverzeichnis-Struktur werden erst beim nächsten "
                                          "Öffnen des Projektes wirksam!\r\n"
                                          "Soll ich das Projekt jetzt schliessen?")) &&
            m_closeProject)
            m_closeProject();
    } else if (SERVER()) {
        SERVER()->REFRESH();
    }
    // After either answer the button is disabled.
    if (QPushButton *save = button("PB_CHANGE"))
        save->setEnabled(false);
}

bool TAB_INFO::offerPendingEdits()
{
    maker::MYSERVER *server = SERVER();
    const bool edited = button("PB_CHANGE")->isEnabled() || button("PB_CHANGEINFO")->isEnabled();
    // Nothing to ask, and the caller may go on, without a server, while USED() is false, or when
    // neither save button is enabled nor the server reports a change.
    if (!server || !server->USED() || !(edited || server->CHANGED()))
        return true;
    platform::MessageBoxRequest box;
    box.caption = QStringLiteral("Projektänderungen");
    box.text = QStringLiteral("Soll ich die geänderten Projektinformationen von ") +
               server->FIELDGETTRIM(QString::fromLatin1(fields::P_NAME)).trimmed() + QStringLiteral(" speichern?");
    box.icon = platform::MessageIcon::Question;
    box.buttons = platform::MessageButtons::YesNoCancel;
    box.owner = this;
    // The QPointer turns null if the page is deleted while the box is open.
    const QPointer<TAB_INFO> alive(this);
    const platform::MessageResult answer = platform::messageService().showMessage(box);
    // The box lets automation requests in; the project window may have gone meanwhile, and its
    // record with it.
    if (!alive)
        return true;
    // false stops the caller: Cancel, or Yes with a failed save; No reads the record again,
    // dropping the edits.
    if (answer == platform::MessageResult::Cancel || (answer == platform::MessageResult::Yes && !saveRecord()))
        return false;
    if (answer == platform::MessageResult::No)
        server->REFRESH();
    button("PB_CHANGE")->setEnabled(false);
    button("PB_CHANGEINFO")->setEnabled(false);
    return true;
}

void TAB_INFO::chooseFolder(const QString &field)
{
    // An empty choice leaves the field as it is.
    const QString folder = CHOOSEFOLDER(this, QStringLiteral("Bitte Verzeichnis wählen"));
    if (folder.isEmpty() || !SERVER())
        return;
    // The edit shows the record's new value without a change signal; the change is the page's own.
    if (SERVER()->FIELDPUT(field, withTrailingSeparator(folder)))
        button("PB_CHANGE")->setEnabled(true);
}

void TAB_INFO::PBCHANGEDIR()
{
    const QString base = CHOOSEFOLDER(this, QStringLiteral("Bitte Verzeichnis wählen"));
    if (base.isEmpty() || !SERVER())
        return;
    // Each folder field is rebased on the chosen folder in folderFieldsInChangeOrder's order, and
    // the record is saved at once, without PB_CHANGE's questions.
    for (const QString &field : folderFieldsInChangeOrder())
        SERVER()->FIELDPUT(field, withBaseFolder(SERVER()->FIELDGETTRIM(field), base));
    saveRecord();
}

} // namespace projects
