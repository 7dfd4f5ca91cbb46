#include "projects/ui/wdtapm.h"

#include "projects/pm_db.h"
#include "projects/projectdocument.h"
#include "projects/projectface.h"
#include "projects/ui/projectwindows.h"
#include "projects/ui/tab_info.h"

#include "acad/acadaccess.h"
#include "app/dialogs/wdtainfo.h"
#include "app/logging.h"
#include "app/openprojects.h"
#include "maker/registry.h"
#include "ui/mytabcontrol.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace projects {
namespace {

// The first steps of the construction: the log line, then the project's own server on the
// project table, standing on the project's record.
ProjectDocument *openDocument(ProjectWindows &shell, const QString &projectKey)
{
    app::LOGGING(QStringLiteral("Öffnen von ") + projectKey);
    return new ProjectDocument(projectKey,
                               {app::LOGGING, [&shell](const QString &text) { shell.setStatusText(text); }, {}});
}

} // namespace

WDTAPM_KF::WDTAPM_KF(QWidget *owner, ProjectDocument *document, ProjectWindows &shell)
    : ui::MYDATAWINDOW(owner, &document->table()),
      m_document(document),
      m_shell(shell),
      m_tabs(new ui::MYTABCONTROL),
      m_info(new TAB_INFO(nullptr, &document->table(), [&shell] { shell.CLOSEPROJEKT(); }))
{
    document->setParent(this);
    setWindowTitle(QStringLiteral("Projektmanager"));
    m_tabs->setObjectName(QStringLiteral("TAB_PROJEKTE"));
    auto *layout = new QVBoxLayout(formView());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    m_tabs->APPENDTAB(QStringLiteral("TAB_INFO"), QStringLiteral("&Projektinformationen"), m_info);
    m_tabs->setTabToolTip(m_tabs->indexOf(m_info), QStringLiteral("Projektinformationen"));
    m_tabs->setCurrentWidget(m_info);
}

WDTAPM::WDTAPM(ProjectWindows &shell, const QString &projectKey, const QString &startPage, const QString &file)
    : WDTAPM_KF(shell.owner(), openDocument(shell, projectKey), shell)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_document->drawingStart = false;
    if (!startPage.isEmpty())
        tabControl()->SELECTTAB(startPage);
    // A start file is opened by the page it belongs to; the information page opens none.
    Q_UNUSED(file);
    const QString name = projectName();
    setWindowTitle(name);
    shell.setStatusText(projectKey + QStringLiteral(": DDE-Informationen erstellt!"));
    shell.setAKTIVESPROJEKT(name);
    shell.registry().setActiveDocumentName(name);
    shell.setStatusText(QStringLiteral("Ich setze die Werte für: ") + shell.registry().activeDocumentName());
    shell.registry().REGISTERPROJECT(name, std::make_shared<ProjectFace>(this, m_document, [this] { return app::dialogs::GETTBPASSWORT(this); }));
    app::LOGGING(projectKey + QStringLiteral(" erfolgreich geöffnet"));
}

WDTAPM::~WDTAPM()
{
    m_shell.registry().UNREGISTERPROJECT(this);
    m_shell.windowGone(this);
}

bool WDTAPM::found() const { return m_document->found(); }

QString WDTAPM::projectName() const { return m_document->projectName(); }

bool WDTAPM::QUERYCLOSE()
{
    m_document->drawingStart = false;
    return true;
}

void WDTAPM::ACTIVATE()
{
    const QString name = projectName();
    m_shell.setAKTIVESPROJEKT(name);
    m_shell.registry().setActiveDocumentName(name);
    if (maker::RegistryReadString(maker::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras"),
                                  QStringLiteral("ACAD-Plotstiltabelle")) == QLatin1String("1"))
        acad::ACADSETPROP(acad::AcadProperty::PRINTERSTYLESHEETPATH, m_document->folder(fields::Z_PFAD));
    m_shell.setStatusText(QStringLiteral("Ich setze die Werte für: ") + m_shell.registry().activeDocumentName());
}

void WDTAPM::closeEvent(QCloseEvent *event)
{
    if (!QUERYCLOSE()) {
        event->ignore();
        return;
    }
    const int left = m_shell.REMOVEPROJEKT(this);
    if (left == 0) {
        try {
            if (acad::CHKOLEOPEN())
                acad::ACADSETPROP(acad::AcadProperty::VISIBLE, false);
        } catch (...) {
            // AutoCAD's trouble must not keep the project window open.
        }
        m_shell.enableAcadItem(false);
    }
    app::LOGGING(windowTitle() + QStringLiteral(" geschlossen!"));
    WDTAPM_KF::closeEvent(event);
}

} // namespace projects
