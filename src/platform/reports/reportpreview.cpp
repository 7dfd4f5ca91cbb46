/*
 * Shows a report in a dialog as it will be printed. The dialog's own high-resolution printer gets
 * the template's page layout before the preview widget is built on it. The widget then asks the
 * report to render onto a printer whenever it needs pages. A toolbar offers printing through the
 * report with the caller's texts, zoom in and out, fit to page and close.
 */
#include "platform/reports/reportpreview.h"

#include "platform/reports/reportpainter.h"

#include <QGuiApplication>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace platform::reports {

ReportPreview::ReportPreview(Report &report, PrintTexts texts, QWidget *owner)
    : QDialog(owner), m_report(report), m_texts(std::move(texts)), m_printer(QPrinter::HighResolution)
{
    setWindowTitle(m_texts.title);
    // Set before the preview widget is created on this printer, so the pages it requests are laid
    // out for the template's page size, orientation and margins.
    applyPageLayout(m_report.layout(), m_printer);
    m_view = new QPrintPreviewWidget(&m_printer, this);
    // The widget passes the printer to paint on; the report renders onto it under the title from
    // the texts.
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
    // A page's height where the screen has room for it, never taller than the screen's free
    // area (whose height the window frame takes its share of), in the middle of it.
    QRect room(0, 0, 900, 1000);
    if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        room = screen->availableGeometry();
    // Worked example: on a 1920×1080 free area the bound is 1920×972, so the dialog becomes
    // 900×972; on 800×600 it becomes 800×540.
    const QSize size = QSize(900, 1000).boundedTo(QSize(room.width(), room.height() * 9 / 10));
    resize(size);
    move(room.center() - QPoint(size.width() / 2, size.height() / 2));
}

int ReportPreview::pageCount() const
{
    // Reflects the pages of the widget's latest render.
    return m_view->pageCount();
}

} // namespace platform::reports
