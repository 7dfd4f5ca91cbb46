/*
 * Builds the about box and the licence viewer. The about box lays out a fixed-size stage, the
 * credit line, the version and contact boxes and OK in a grid. It starts the film of the work
 * directory on the stage and shows the credit line only while a film plays; hideFilm removes both
 * when the player reports a failure. The detail line carries the date of the module file that
 * MyDir finds. The licence viewer reads LIZENZ.TXT as Windows-1252 text, and SHOWLIZENZ shows a
 * warning instead when fileInFolder finds no such file.
 */
#include "app/dialogs/wdtainfo.h"

#include "app/commands/folders.h"
#include "app/dialogs/wdtawelcome.h"
#include "core/logging.h"
#include "maker/mydir.h"
#include "platform/cp1252.h"
#include "platform/messageservice.h"
#include "platform/numberedtexts.h"
#include "platform/ui/filmcontrol.h"
#include "resources/images.h"
#include "ui/dialogunits.h"

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::dialogs {

namespace {

QLabel *namedLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

WDTAINFO::WDTAINFO(QWidget *owner, const QString &workDirectory, const QString &programFolder, const QString &version)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("WDTAINFO"));
    setWindowTitle(QStringLiteral("Über Brelvane Morvellian 5"));
    setWindowIcon(resources::icon(resources::Image::ICOINFO));
    // The log entries before and after detailText, and after the version box, show how far
    // construction got.
    core::LOGGING(QStringLiteral("Show wdtaInfo"));
    const QString detail = detailText(programFolder);
    core::LOGGING(QStringLiteral("Show wdtaInfo - x"));

    auto *versionBox = new QGroupBox(this);
    auto *versionLayout = new QVBoxLayout(versionBox);
    versionLayout->addWidget(namedLabel(QStringLiteral("FT_VERSION"), QStringLiteral("Version: ") + version, versionBox));
    versionLayout->addWidget(namedLabel(QStringLiteral("FTDETAIL"), detail, versionBox));
    core::LOGGING(QStringLiteral("Show wdtaInfo - y"));

    auto *contactBox = new QGroupBox(this);
    auto *contactLayout = new QVBoxLayout(contactBox);
    for (const QString &line : {QStringLiteral("Talvoro Planungssoftware"), QStringLiteral("Am Stadtgraben 12"),
                                QStringLiteral("12345 Musterstadt"), QStringLiteral("Telefon 01234 5678-0"),
                                QStringLiteral("Telefax 01234 5678-99"), QStringLiteral("www.talvoro.de"),
                                QStringLiteral("support@talvoro.de")})
        contactLayout->addWidget(new QLabel(line, contactBox));

    // The film's place keeps its size when there is no film.
    auto *stage = new QWidget(this);
    // The stage is sized in dialog units whether or not a film plays, so the layout is the same in
    // both cases.
    stage->setFixedSize(ui::dialogUnitsToPixels(font(), {214, 148}));
    m_credit = namedLabel(QStringLiteral("FT_CREDIT"), QString(), this);
    m_credit->setWordWrap(true);
    m_credit->setMinimumSize(ui::dialogUnitsToPixels(font(), {213, 22}));
    m_credit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // startFilm answers nullptr when morve.mpg is not a file or no player could be created; in
    // that case the credit line stays hidden.
    m_film = startFilm(stage, workDirectory);
    if (m_film) {
        m_film->setObjectName(QStringLiteral("OCXFILM"));
        m_film->setGeometry(stage->rect());
        // The credit comes from program text 5026; the literal is passed along with the number.
        m_credit->setText(platform::LoadProgramString(5026, QStringLiteral("Film: Talvoro Planungssoftware, Musterstadt")));
        // A failure reported at any time after the start removes the film and the credit through
        // hideFilm.
        connect(m_film, &platform::FilmControl::failed, this, &WDTAINFO::hideFilm);
    } else {
        m_credit->hide();
    }

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("PBOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QGridLayout(this);
    // The stage spans rows 0 and 1 of the left column, beside the version and contact boxes; the
    // credit line and OK share the bottom row.
    layout->addWidget(stage, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(m_credit, 2, 0);
    layout->addWidget(versionBox, 0, 1);
    layout->addWidget(contactBox, 1, 1);
    layout->addWidget(ok, 2, 1, Qt::AlignRight | Qt::AlignBottom);
    ui::resizeToDialogUnits(*this, {392, 181});
}

// Both labels are found by object name; they exist from construction on.
QString WDTAINFO::versionLine() const { return findChild<QLabel *>(QStringLiteral("FT_VERSION"))->text(); }
QString WDTAINFO::detailLine() const { return findChild<QLabel *>(QStringLiteral("FTDETAIL"))->text(); }
// A hidden credit, because there is no film or it failed, reads as empty.
QString WDTAINFO::creditLine() const { return m_credit->isHidden() ? QString() : m_credit->text(); }

void WDTAINFO::hideFilm()
{
    // A failing player may report more than one error.
    m_film->disconnect(this);
    m_film->hide();
    // deleteLater is used rather than delete because this call arrives from the player's own
    // signal.
    m_film->deleteLater();
    m_film = nullptr;
    m_credit->hide();
}

QString WDTAINFO::detailText(const QString &programFolder)
{
    // MyDir lists the entries for the path, and the date of the first entry is used. When there is
    // no entry, the blank "  .  .    " keeps the width of dd.MM.yyyy.
    const QList<maker::MyDirEntry> module = maker::MyDir(app::commands::withSlash(programFolder) + QLatin1String("MORVELLIAN.VLX"));
    const QString date = module.isEmpty() ? QStringLiteral("  .  .    ") : module.first().date.toString(QStringLiteral("dd.MM.yyyy"));
    return QStringLiteral("DB: 15.18.05 CAD: ") + date;
}

void SHOWABOUTBOX(QWidget *owner, const QString &workDirectory, const QString &programFolder, const QString &version)
{
    WDTAINFO box(owner, workDirectory, programFolder, version);
    box.exec();
}

WDLGLIZENZ::WDLGLIZENZ(QWidget *owner, const QString &licenceFile) : QDialog(owner)
{
    setObjectName(QStringLiteral("WDLGLIZENZ"));
    setWindowTitle(QStringLiteral("Brelvane Morvellian Lizenzbestimmungen"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("MLE_LIZENZ"));
    m_text->setReadOnly(true);
    QFile file(licenceFile);
    // A file that cannot be opened leaves the viewer empty instead of raising an error.
    if (file.open(QIODevice::ReadOnly))
        m_text->setPlainText(platform::fromWindows1252(file.readAll()));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("PB_OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    ui::resizeToDialogUnits(*this, {375, 223});
}

QString WDLGLIZENZ::text() const { return m_text->toPlainText(); }

void SHOWLIZENZ(QWidget *owner, const QString &workDirectory)
{
    // fileInFolder answers empty when the file is not in the folder; only then does the warning
    // appear, and no viewer opens.
    const QString file = app::commands::fileInFolder(app::commands::withSlash(workDirectory), QStringLiteral("LIZENZ.TXT"));
    if (file.isEmpty()) {
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Brelvane Morvellian 5 Lizenzbestimmungen");
        box.text = QStringLiteral("Fehler beim Anzeigen der Lizenzbestimmungen. Datei nicht gefunden!");
        box.icon = platform::MessageIcon::Warning;
        box.owner = owner;
        platform::messageService().showMessage(box);
        return;
    }
    WDLGLIZENZ dialog(owner, file);
    dialog.exec();
}

} // namespace app::dialogs
