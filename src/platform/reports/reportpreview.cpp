#include "platform/reports/reportpreview.h"

#include "platform/reports/reportpainter.h"

#include <QPrintPreviewWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace platform::reports {

ReportPreview::ReportPreview(Report &report, PrintTexts texts, QWidget *owner)
    : QDialog(owner), m_report(report), m_texts(std::move(texts)), m_printer(QPrinter::HighResolution)
{
    setWindowTitle(m_texts.title);
    applyPageLayout(m_report.layout(), m_printer);
    m_view = new QPrintPreviewWidget(&m_printer, this);
    connect(m_view, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter *printer) { m_report.render(*printer, m_texts.title); });

    auto *tools = new QToolBar(this);
    tools->addAction(m_texts.caption, this, [this] { m_report.print(m_texts, this); });
    tools->addSeparator();
    tools->addAction(QStringLiteral("Vergrößern"), m_view, [this] { m_view->zoomIn(); });
    tools->addAction(QStringLiteral("Verkleinern"), m_view, [this] { m_view->zoomOut(); });
    tools->addAction(QStringLiteral("Ganze Seite"), m_view, &QPrintPreviewWidget::fitInView);
    tools->addSeparator();
    tools->addAction(QStringLiteral("Schließen"), this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(m_view);
    resize(900, 1000);
}

int ReportPreview::pageCount() const
{
    return m_view->pageCount();
}

} // namespace platform::reports
