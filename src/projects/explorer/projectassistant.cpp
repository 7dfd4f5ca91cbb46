/*
 * Runs the eight-step new-project wizard: step 1 takes the name, steps 2..7 the six folders and
 * step 8 the information text. PB_WEITER checks each entry against the project table (the name not
 * yet listed, the value storable in its field), stores it and fills the input with proposalAfter's
 * suggestion; PB_BACK restores what was stored. PB_FERTIG checks all values again and appends the
 * record through appendProject, retrying while another program locks the table. It then creates
 * the folders and hands the project to the ProjectShell. The table opened in the constructor stays
 * open until the wizard finishes or is cancelled, and closeServer closes it.
 */
#include "projects/explorer/projectassistant.h"

#include "maker/dbautoinc.h"
#include "maker/fieldtext.h"
#include "maker/myserver.h"
#include "maker/registry.h"
#include "maker/system.h"
#include "maker/ui/windowsupport.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"
#include "projects/explorer/projectshell.h"
#include "projects/explorer/projecttable.h"
#include "projects/pm_db.h"
#include "resources/images.h"
#include "ui/dialogunits.h"
#include "ui/lockedtable.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace projects {

namespace {

// There is one entry per step, indexed by step - 1 in REFRESHINFOTEXT; both strings are read with
// QString::fromUtf8.
struct StepText
{
    const char *caption;
    const char *explanation;
};

// Captions and explanations of steps 1..8 (UTF-8).
const StepText STEP_TEXTS[WDTAPROJEKTNEU::STEPS] = {
    {"Projektname", "Bitte geben Sie im Eingabefeld den Namen für Ihr neues Brelvane Morvellian 5 Projekt ein!"},
    {"Verzeichnis für Zeichnungen",
     "Bitte geben Sie im Eingabefeld das Verzeichnis an, in dem die Zeichnungen für dieses Projekt gespeichert werden "
     "sollen.Sie können das Verzeichnis auch mit dem Button 'Suchen...' auf Ihrem PC auswählen!"},
    {"Verzeichnis für Rasterdaten",
     "Bitte geben Sie im Eingabefeld das Verzeichnis an, in dem Rasterdaten für dieses Projekt gespeichert werden "
     "sollen.Sie können das Verzeichnis auch mit dem Button 'Suchen...' auf Ihrem PC auswählen!"},
    {"Verzeichnis für Sachdaten",
     "Bitte geben Sie im Eingabefeld das Verzeichnis an, in dem Sachdaten für dieses Projekt gespeichert werden "
     "sollen.Sie können das Verzeichnis auch mit dem Button 'Suchen...' auf Ihrem PC auswählen!"},
    {"Verzeichnis für Texte und Schriftverkehr",
     "Bitte geben Sie das Verzeichnis an, in dem Texte für dieses Projekt gespeichert werden.Sie können das "
     "Verzeichnis auch mit dem Button 'Suchen...' auswählen!\r\nBrelvane Morvellian 5 wird die Daten aus diesem "
     "Verzeichns im Projektmanager anzeigen. Sie können bequem Ihr Textvearbeitungsprogramm direkt aus Brelvane "
     "Morvellian 5 heraus starten und diese Daten bearbeiten!"},
    {"Verzeichnis für Tabellen",
     "Bitte geben Sie das Verzeichnis an, in dem Tabellen für dieses Projekt gespeichert werden.Sie können das "
     "Verzeichnis auch mit dem Button 'Suchen...' auswählen!\r\nBrelvane Morvellian 5 wird die Daten aus diesem "
     "Verzeichns im Projektmanager anzeigen. Sie können bequem Ihr Tabellenkalkulationsprogramm direkt aus Brelvane "
     "Morvellian 5 heraus starten und diese Daten bearbeiten!"},
    {"Verzeichnis für Multimedia-Daten",
     "Bitte geben Sie das Verzeichnis an, in dem Multimedia-Daten (z.B. Animationen, Videofilme) gespeichert "
     "werden.Sie können das Verzeichnis auch mit dem Button 'Suchen...' auswählen!"},
    {"Projektinformationen", ""},
};

// The folder a step proposes for the next when the stored one ends in its marker, by step
// 3..6: the raster folder CAD gives SACHDAT beside it, and so on.
struct Sibling
{
    const char *marker;
    const char *sibling;
};
// Indexed by step - 3 in proposalAfter, which reaches it only for steps 3..6: entry 0 serves the
// raster folder and entry 3 the tables folder.
const Sibling SIBLINGS[] = {{"CAD", "SACHDAT"}, {"SACHDAT", "TEXTE"}, {"TEXTE", "TABELLEN"}, {"TABELLEN", "MULTIMEDIA"}};

qsizetype lastSeparator(const QString &path)
{
    // Answers the later of the last "/" and the last "\", or -1 when the path has neither; for
    // "D:\Proj/X\CAD" it is the index just before "CAD".
    return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

// Paints ProjNeu.BMP of the work directory over its whole area, or nothing.
class ProjectPicture : public QWidget
{
public:
    ProjectPicture(const QString &file, QWidget *parent) : QWidget(parent), m_picture(file)
    {
        setObjectName(QStringLiteral("WSDTA_NEUESPROJEKTBILD"));
        setFixedSize(ui::dialogUnitsToPixels(font(), {85, 68}));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A file that could not be loaded leaves the area unpainted.
        if (m_picture.isNull())
            return;
        QPainter painter(this);
        // The picture is stretched to the widget's rectangle and does not keep its proportions.
        painter.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
};

const QString EXTRAS_KEY = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras");

} // namespace

WDTAPROJEKTNEU::WDTAPROJEKTNEU(QWidget *owner, ProjectShell &shell, const QString &workDirectory,
                               const QString &programRoot)
    : maker::MYDIALOGWINDOW(owner, false),
      m_shell(shell),
      m_programRoot(platform::FULLFOLDERPATH(programRoot)),
      m_folders(6),
      m_chooseFolder([](QWidget *, const QString &title) {
          // The default chooser ignores the owner and opens a parentless directory dialog;
          // setFolderChooser replaces it.
          return QFileDialog::getExistingDirectory(nullptr, title);
      }),
      m_projectName(new QLabel(QStringLiteral("Namenlos"), this)),
      m_group(new QGroupBox(this)),
      m_explanation(new QLabel(m_group)),
      m_input(new QLineEdit(this)),
      m_infoEdit(new QPlainTextEdit(m_group)),
      m_next(new QPushButton(QStringLiteral("&Weiter >"), this)),
      m_back(new QPushButton(QStringLiteral("< &Zurück"), this)),
      m_search(new QPushButton(QStringLiteral("&Suchen..."), this)),
      m_finish(new QPushButton(QStringLiteral("&Fertig"), this)),
      m_cancel(new QPushButton(QStringLiteral("&Abbrechen"), this))
{
    setObjectName(QStringLiteral("WDTAPROJEKTNEU"));
    setWindowTitle(QStringLiteral("Brelvane Morvellian - Projektassistent"));
    m_projectName->setObjectName(QStringLiteral("FT_PROJEKTNAME"));
    QFont nameFont = m_projectName->font();
    nameFont.setPointSize(14);
    nameFont.setBold(true);
    nameFont.setItalic(true);
    m_projectName->setFont(nameFont);
    m_group->setObjectName(QStringLiteral("GB_PROJEKTNEU"));
    m_explanation->setObjectName(QStringLiteral("FT_INFO"));
    m_explanation->setWordWrap(true);
    m_input->setObjectName(QStringLiteral("SLE_NEU"));
    m_infoEdit->setObjectName(QStringLiteral("MLE_INFO"));
    const std::pair<QPushButton *, const char *> buttons[] = {{m_next, "PB_WEITER"},   {m_back, "PB_BACK"},
                                                              {m_search, "PB_SUCHEN"}, {m_finish, "PB_FERTIG"},
                                                              {m_cancel, "PB_ABBRUCH"}};
    // Each button's object name is also the name of the Q_INVOKABLE slot its click runs through
    // QMetaObject::invokeMethod, so renaming a button without its method leaves that button doing
    // nothing.
    for (const auto &[button, name] : buttons) {
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        button->setDefault(button == m_next);
        connect(button, &QPushButton::clicked, this,
                [this, method = QByteArray(name)] { QMetaObject::invokeMethod(this, method.constData()); });
    }

    auto *groupLayout = new QVBoxLayout(m_group);
    groupLayout->addWidget(m_explanation);
    groupLayout->addWidget(m_infoEdit);
    auto *middle = new QHBoxLayout;
    middle->addWidget(
        new ProjectPicture(platform::resolvePath(QDir(workDirectory).filePath(QStringLiteral("ProjNeu.BMP"))), this));
    auto *right = new QVBoxLayout;
    right->addWidget(m_group, 1);
    right->addWidget(m_input);
    middle->addLayout(right, 1);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_cancel);
    buttonRow->addStretch();
    buttonRow->addWidget(m_search);
    buttonRow->addWidget(m_back);
    buttonRow->addWidget(m_next);
    buttonRow->addWidget(m_finish);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_projectName);
    layout->addLayout(middle, 1);
    layout->addLayout(buttonRow);
    setWindowIcon(resources::icon(resources::Image::ICONEU_KF));
    ui::resizeToDialogUnits(*this, {276, 193});

    connect(m_input, &QLineEdit::textChanged, this, [this] { EDITCHANGE(); });
    REFRESHINFOTEXT();
    BUTTONSHOW();
    m_next->setEnabled(false);
    // m_table may come back unopened; PB_WEITER, misfit and PB_FERTIG each check USED before
    // relying on it.
    m_table = openProjectTable();
    m_infoEdit->hide();
}

WDTAPROJEKTNEU::~WDTAPROJEKTNEU()
{
    // Closes the table if PB_FERTIG or PB_ABBRUCH has not already done so.
    closeServer();
}

QString WDTAPROJEKTNEU::storedFolder(int step) const
{
    // Outside 2..7 (the name step and the info step) the answer is empty.
    return step >= 2 && step <= 7 ? m_folders.at(step - 2) : QString();
}

void WDTAPROJEKTNEU::BUTTONSHOW()
{
    // Step 8 swaps the input line, the explanation and Weiter for the description box and Fertig;
    // Suchen shows only on the folder steps 2..7.
    m_next->setVisible(m_step < STEPS);
    m_next->setEnabled(m_step < STEPS && !m_input->text().isEmpty());
    m_back->setEnabled(m_step > 1);
    m_search->setVisible(m_step > 1 && m_step < STEPS);
    m_finish->setVisible(m_step == STEPS);
    m_explanation->setVisible(m_step < STEPS);
    m_input->setVisible(m_step < STEPS);
    m_infoEdit->setVisible(m_step == STEPS);
}

void WDTAPROJEKTNEU::REFRESHINFOTEXT()
{
    const StepText &text = STEP_TEXTS[m_step - 1];
    m_group->setTitle(QString::fromUtf8(text.caption));
    m_explanation->setText(QString::fromUtf8(text.explanation));
}

void WDTAPROJEKTNEU::EDITCHANGE()
{
    // Only emptiness is checked here; blanks and storability are checked when Weiter is pressed.
    m_next->setEnabled(!m_input->text().isEmpty());
}

QString WDTAPROJEKTNEU::proposalAfter(int step) const
{
    if (step == 1) {
        // A drawings folder already stored, because the user came back to step 1, is proposed
        // again unchanged.
        if (!m_folders.at(0).isEmpty())
            return m_folders.at(0);
        // With PROJEKT_PFAD "D:\Projekte" and the name "Nord", the proposal is
        // "D:\Projekte/Nord/CAD"; without the setting the program root takes its place and no
        // separator is added.
        QString base = maker::RegistryReadString(maker::HKEY_CURRENT_USER, EXTRAS_KEY, QStringLiteral("PROJEKT_PFAD"));
        if (base.isEmpty())
            base = m_programRoot;
        else if (!base.endsWith(u'/') && !base.endsWith(u'\\'))
            base += u'/';   // the setting names the folder the projects go into
        return base + m_name + QStringLiteral("/CAD");
    }
    // A folder already stored for the next step wins over any derived proposal.
    if (!storedFolder(step + 1).isEmpty())
        return storedFolder(step + 1);
    const QString stored = storedFolder(step);
    // The raster folder is first proposed as the drawings folder itself.
    if (step == 2)
        return stored;
    const Sibling &sibling = SIBLINGS[step - 3];
    const qsizetype separator = lastSeparator(stored);
    // Only the start of the last path part is compared, so "…/CADNEU" also matches "CAD"; a path
    // with no separator, or with another last part, is proposed unchanged.
    if (separator < 0 || !stored.mid(separator + 1).startsWith(QString::fromLatin1(sibling.marker)))
        return stored;
    // "D:/Proj/Nord/CAD" at step 3 gives "D:/Proj/Nord/SACHDAT": the whole last part is replaced.
    return stored.left(separator + 1) + QString::fromLatin1(sibling.sibling);
}

void WDTAPROJEKTNEU::refuseName(const QString &name)
{
    platform::MessageBoxRequest box;
    box.caption = QStringLiteral("Neues Projekt");
    box.text = QStringLiteral("Das Projekt >") + name
               + QStringLiteral("< existiert bereits! Wählen Sie im Menü 'Projekt öffnen' oder geben ")
               + QStringLiteral("Sie einen anderen Projektnamen ein!");
    box.icon = platform::MessageIcon::Warning;
    box.owner = this;
    platform::messageService().showMessage(box);
}

std::optional<QString> WDTAPROJEKTNEU::misfit(const char *field, const QVariant &value) const
{
    // Position 0, from an unopened table or from FIELDPOS answering 0, means no check; otherwise
    // DBSTRUCT is read at position - 1.
    const int position = m_table->USED() ? m_table->FIELDPOS(QString::fromLatin1(field)) : 0;
    if (position == 0)
        return std::nullopt;   // the write itself reports it
    return maker::valueMisfit(m_table->DBSTRUCT().at(position - 1), value);
}

void WDTAPROJEKTNEU::showFailure(const QString &firstLine, const QString &reason, platform::MessageIcon icon)
{
    platform::messageService().showMessage({QStringLiteral("Neues Projekt"), firstLine + QStringLiteral("\r\n") + reason,
                                            icon, platform::MessageButtons::Ok, 1, this});
}

// A name or folder the table could not store as typed is refused on its own step, not
// only when the project is created.
bool WDTAPROJEKTNEU::refuseUnstorableStep(const QString &input)
{
    using namespace fields;
    // Indexed by m_step - 1: the name first, then the folders of steps 2..7 in step order.
    const char *const stepFields[] = {P_NAME, Z_PFAD, R_PFAD, S_PFAD, T_PFAD, K_PFAD, M_PFAD};
    // The name is checked trimmed and a folder in the form FULLFOLDERPATH gives it, the same forms
    // PB_FERTIG stores.
    const QString value = m_step == 1 ? input.trimmed() : platform::FULLFOLDERPATH(input);
    const std::optional<QString> reason = misfit(stepFields[m_step - 1], value);
    if (reason)
        showFailure(m_step == 1 ? QStringLiteral("Der Projektname kann so nicht gespeichert werden!")
                                : QStringLiteral("Das Verzeichnis kann so nicht gespeichert werden!"),
                    *reason, platform::MessageIcon::Warning);
    return reason.has_value();
}

void WDTAPROJEKTNEU::PB_WEITER()
{
    // Weiter does nothing on the info step or with an empty input, whatever calls it.
    if (m_step >= STEPS || m_input->text().isEmpty())
        return;
    const QString input = m_input->text();
    // A name of only blanks passes the emptiness test above but is refused here.
    if (m_step == 1 && input.trimmed().isEmpty()) {
        platform::showMessageBox(QStringLiteral("Neues Projekt"), blankProjectNameWarning(),
                                 platform::MessageIcon::Warning, this);
        return;
    }
    // The duplicate check runs only on an opened table; appendProject looks for the name once more
    // before writing.
    if (m_step == 1 && m_table->USED() && seekProject(*m_table, input)) {
        refuseName(input.trimmed());
        return;
    }
    if (refuseUnstorableStep(input))
        return;
    if (m_step == 1) {
        // The name is kept as typed; it is trimmed when it is stored and when the project is
        // opened.
        m_name = input;
        m_projectName->setText(m_name);
    } else {
        m_folders[m_step - 2] = input;
    }
    // At step 7 no proposal follows: the input is hidden on step 8 and keeps the multimedia
    // folder.
    if (m_step < 7)
        m_input->setText(proposalAfter(m_step));
    ++m_step;
    BUTTONSHOW();
    REFRESHINFOTEXT();
    // Only once the description box is shown can it take the focus (else typing would go to
    // the next button, "< Zurück", and each blank would go back a step).
    if (m_step == STEPS)
        m_infoEdit->setFocus();
}

void WDTAPROJEKTNEU::PB_BACK()
{
    if (m_step <= 1)
        return;
    // Leaving step 8 keeps the description typed so far in m_info.
    if (m_step == STEPS)
        m_info = m_infoEdit->toPlainText();
    --m_step;
    BUTTONSHOW();
    REFRESHINFOTEXT();
    // The input is refilled from what was stored when that step was left forward, so edits not
    // confirmed with Weiter are dropped.
    m_input->setText(m_step == 1 ? m_name : storedFolder(m_step));
}

void WDTAPROJEKTNEU::PB_SUCHEN()
{
    const QString folder = m_chooseFolder(this, QStringLiteral("Bitte Verzeichnis wählen"));
    // A cancelled chooser answers empty and leaves the input as it was.
    if (!folder.isEmpty())
        m_input->setText(folder);
}

void WDTAPROJEKTNEU::PB_FERTIG()
{
    using namespace fields;
    // The text is taken from the box again here, because m_info is otherwise only updated when
    // step 8 is left backwards.
    m_info = m_infoEdit->toPlainText();
    const QString failed = QStringLiteral("Das Projekt konnte nicht angelegt werden!");
    // An unopened table ends here with its failure text, and the dialog stays open.
    if (!m_table->USED()) {
        showFailure(failed, maker::failureText(m_table->STATUSKIND()), platform::MessageIcon::Error);
        return;
    }
    // folders and folderFields are paired by index: the folders of steps 2, 5, 4, 3, 6 and 7 go
    // into Z_PFAD, T_PFAD, S_PFAD, R_PFAD, K_PFAD and M_PFAD.
    const QStringList folders = {platform::FULLFOLDERPATH(storedFolder(2)), platform::FULLFOLDERPATH(storedFolder(5)),
                                 platform::FULLFOLDERPATH(storedFolder(4)), platform::FULLFOLDERPATH(storedFolder(3)),
                                 platform::FULLFOLDERPATH(storedFolder(6)), platform::FULLFOLDERPATH(storedFolder(7))};
    const char *const folderFields[] = {Z_PFAD, T_PFAD, S_PFAD, R_PFAD, K_PFAD, M_PFAD};
    // Stored trimmed: a name with leading blanks would never be found by its trimmed form,
    // which is how every part of the program seeks a project.
    QList<std::pair<const char *, QVariant>> typed{{P_NAME, m_name.trimmed()}, {INFO, m_info}};
    for (int i = 0; i < folders.size(); ++i)
        typed.append({folderFields[i], folders.at(i)});
    // Everything the user typed must fit before a record is appended: the table holds no
    // half-written project.
    for (const auto &[field, value] : typed) {
        if (const std::optional<QString> reason = misfit(field, value)) {
            showFailure(failed, *reason, platform::MessageIcon::Error);
            return;
        }
    }
    // Another program's lock refuses the whole step, and the folders are made only for a
    // project that is in the table.
    for (;;) {
        // Each pass calls appendProject again. Only Locked followed by a true answer from
        // retryLockedTable loops; any other outcome leaves, and a declined retry keeps the dialog
        // open with nothing written.
        QString reason;
        const CreateStep step = appendProject(typed, reason);
        if (step == CreateStep::Created)
            break;
        if (step == CreateStep::NameTaken) {
            refuseName(m_name.trimmed());
            return;
        }
        if (step == CreateStep::Failed) {
            showFailure(failed, reason, platform::MessageIcon::Error);
            return;
        }
        if (!ui::retryLockedTable(this, QStringLiteral("Neues Projekt"), reason))
            return;
    }
    const QStringList missing =
        makeProjectFolders({folders.at(0), folders.at(1), folders.at(3), folders.at(2), folders.at(4), folders.at(5)});
    // The project stands with the folders as entered; the planner learns which are not there.
    if (!missing.isEmpty())
        showFailure(QStringLiteral("Das Projekt ist angelegt, aber diese Verzeichnisse konnten nicht erstellt werden:"),
                    missing.join(QStringLiteral("\r\n")), platform::MessageIcon::Warning);
    // The table is closed before the shell opens the new project by its trimmed name.
    closeServer();
    m_shell.setPROJEKTCHANGED(true);
    m_shell.DATEIPROJEKTBEARBEITEN(m_name.trimmed());
    ENDDIALOG(1);
}

WDTAPROJEKTNEU::CreateStep WDTAPROJEKTNEU::appendProject(const QList<std::pair<const char *, QVariant>> &typed,
                                                         QString &reason)
{
    using namespace fields;
    // Another workplace may have created the name since step 1.
    if (seekProject(*m_table, m_name, &reason))
        return CreateStep::NameTaken;
    // When the name was not found but the search left a reason, the outcome is treated as Locked.
    if (!reason.isEmpty())
        return CreateStep::Locked;
    // A Locked status yields the server's own STATUS text and Locked; any other status yields its
    // failureText and Failed.
    const auto failure = [&reason](const maker::MYSERVER &server) {
        const bool locked = server.STATUSKIND() == maker::ServerError::Locked;
        reason = locked ? server.STATUS() : maker::failureText(server.STATUSKIND());
        return locked ? CreateStep::Locked : CreateStep::Failed;
    };
    // The number is drawn only on the first try, so a later try after a lock writes the same one.
    if (m_number < 0) {
        maker::dbAutoInc counter;
        if (!counter.USED())
            return failure(counter);
        m_number = counter.NEWID(PROJECT_COUNTER);
        // A negative NEWID counts as failure and is reported from the counter's status.
        if (m_number < 0)
            return failure(counter);
    }
    // One time string serves as both first and last time, so a new record carries the same value,
    // such as "14:05:09", in FIRSTTIME and LASTTIME.
    const QString now = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    const QList<std::pair<const char *, QVariant>> stamped{{P_NR, double(m_number)},
                                                           {ERZEUGER, maker::ComputerName()},
                                                           {FIRSTTIME, now},
                                                           {FIRSTWRITE, QDate::currentDate()},
                                                           {LASTTIME, now},
                                                           {LASTWRITE, QDate::currentDate()}};
    bool written = m_table->APPEND();
    // The typed fields go first (P_NAME, INFO, Z_PFAD, T_PFAD, ...), then the stamps. Once a step
    // answers false, && skips every later put and the commit: if the T_PFAD put fails, S_PFAD and
    // everything after it are not written.
    for (const auto &[field, value] : typed + stamped)
        written = written && m_table->FIELDPUT(QString::fromLatin1(field), value);
    written = written && m_table->COMMIT();
    if (written) {
        m_table->UNLOCK();
        return CreateStep::Created;
    }
    // The status is taken before REFRESH and UNLOCK run.
    const CreateStep step = failure(*m_table);
    // An append not yet written is dropped; a failed commit has taken its append back.
    m_table->REFRESH();
    m_table->UNLOCK();
    return step;
}

void WDTAPROJEKTNEU::PB_ABBRUCH()
{
    closeServer();
    ENDDIALOG(0);
}

void WDTAPROJEKTNEU::closeServer()
{
    // The USED check lets the destructor call this again after PB_FERTIG or PB_ABBRUCH has closed
    // the table.
    if (m_table && m_table->USED())
        m_table->CLOSE();
}

} // namespace projects
