#include "demoplan.h"

#include "demofiles.h"

#include "platform/dwgpreviewwriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>


namespace {

// A small land-use plan: building plots along a street, a green strip along the brook.
QImage planPreview()
{
    QImage plan(180, 140, QImage::Format_RGB32);
    plan.fill(Qt::white);
    QPainter painter(&plan);
    const QColor housing(231, 160, 160), mixed(205, 150, 90), green(140, 200, 120), street(250, 220, 120),
        water(120, 170, 230);
    painter.setPen(QPen(Qt::black, 1));
    painter.fillRect(QRect(0, 60, 180, 16), street);
    for (int x = 6; x < 170; x += 42) {
        painter.fillRect(QRect(x, 10, 36, 44), housing);
        painter.drawRect(QRect(x, 10, 36, 44));
    }
    painter.fillRect(QRect(6, 82, 78, 28), mixed);
    painter.drawRect(QRect(6, 82, 78, 28));
    painter.fillRect(QRect(0, 114, 180, 26), green);
    painter.setPen(QPen(water, 4));
    painter.drawLine(0, 128, 180, 122);
    painter.setPen(QPen(Qt::black, 2, Qt::DashLine));
    painter.drawRect(QRect(2, 4, 176, 132)); // the plan's boundary
    return plan;
}

} // namespace

bool addSamplePlanDrawing(const QString &drawingsFolder)
{
    const QString path = QDir(drawingsFolder).filePath(QStringLiteral("BPLAN12.DWG"));
    if (QFile::exists(path))
        return true;
    QDir().mkpath(drawingsFolder); // a folder that cannot be made fails the write, which says so
    return writeWhenMissing(path, platform::dwgFileWithPreview(planPreview(), "Bebauungsplan Nr. 12\n"));
}
