/*
 * Draws every catalogue picture with QPainter rather than loading image files. A list built once
 * pairs each upper-case resource name with a square pixel size and a drawing function.
 * catalogPicture draws the requested entry onto a transparent pixmap the first time and keeps it
 * in a static cache keyed by the upper-cased name. The image-list functions then scale those
 * pixmaps into icon lists in fixed orders. The picture list, the name list and the cache are
 * statics shared by all calls, so a name is drawn at most once.
 */
#include "catalog/catalogpictures.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace catalog {

namespace {

using Draw = std::function<void(QPainter &, int)>;

// One picture: name is compared exactly with the upper-cased request, so it must stay upper case
// or it can never be found; size is both width and height and is what draw receives as s.
struct Picture
{
    QString name;
    int size;
    Draw draw;
};

// Shared by the area pictures; olive is used both by plan group 13 and by the double-line
// pictures.
const QColor salmon(250, 160, 130);
const QColor olive(128, 128, 0);

// A filled circle inset by 15 % on each side, so its diameter is 70 % of s (s = 16 gives the
// rectangle 2.4, 2.4, 11.2 x 11.2), outlined in a darker shade of the fill.
void disc(QPainter &p, int s, const QColor &colour)
{
    p.setPen(colour.darker(160));
    p.setBrush(colour);
    p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
}

// Covers the whole square in black first, so this picture has no transparent pixels; the triangle
// keeps a 2 px margin at the top and sides and 3 px at the bottom (s = 16: apex 8,2, corners 14,13
// and 2,13).
void triangle(QPainter &p, int s, const QColor &colour)
{
    p.fillRect(0, 0, s, s, Qt::black);
    QPolygonF t{QPointF(s / 2.0, 2), QPointF(s - 2.0, s - 3.0), QPointF(2, s - 3.0)};
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(t);
}

// Draws parallel lines, each rising as far to the right as r is high (45 degrees), spaced step
// pixels apart horizontally. They start one height left of r so the lower-left corner is covered
// too. The clip trims them to r, and save/restore gives the caller back its pen and clip.
void hatch(QPainter &p, const QRectF &r, const QColor &colour, double step)
{
    p.save();
    p.setClipRect(r);
    p.setPen(QPen(colour, 1.5));
    for (double x = r.left() - r.height(); x < r.right(); x += step)
        p.drawLine(QPointF(x, r.bottom()), QPointF(x + r.height(), r.top()));
    p.restore();
}

// An open contour corner with signature blocks along both legs.
void signatureCorner(QPainter &p, int s)
{
    // Blocks start 20 px in and repeat every 10 px while short of s - 8; with s = 64 that is i =
    // 20, 30, 40 and 50, four blocks on each leg.
    p.setPen(QPen(Qt::black, 2));
    p.drawPolyline(QPolygonF{QPointF(8, s - 8), QPointF(8, 8), QPointF(s - 8, 8)});
    p.setBrush(Qt::black);
    for (int i = 20; i < s - 8; i += 10) {
        p.drawRect(QRectF(10, i, 4, 4));
        p.drawRect(QRectF(i, 10, 4, 4));
    }
}

QRectF square(int s)
{
    return QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76);
}

// The order of this list is the order catalogPictureNames reports. The static is built on first
// use, and C++ makes that one-time initialisation safe across threads.
const QList<Picture> &pictures()
{
    static const QList<Picture> list = [] {
        QList<Picture> l;
        l.append({"ICOOVRED", 16, [](QPainter &p, int s) { disc(p, s, Qt::red); }});
        l.append({"ICOOVGREEN", 16, [](QPainter &p, int s) { disc(p, s, QColor(0, 170, 0)); }});
        l.append({"ICOFS2", 16, [](QPainter &p, int) {
                      p.fillRect(1, 1, 6, 6, Qt::red);
                      p.setBrush(Qt::blue);
                      p.setPen(Qt::NoPen);
                      p.drawPolygon(QPolygonF{QPointF(12, 1), QPointF(15, 4), QPointF(12, 7), QPointF(9, 4)});
                      p.setBrush(QColor(0, 150, 0));
                      p.drawEllipse(QRectF(1, 8, 6, 5));
                      p.fillRect(3, 13, 2, 3, QColor(120, 70, 20));
                      p.fillRect(9, 10, 6, 3, QColor(230, 180, 0));
                  }});
        // Colour i belongs to ICOPLANZV(i + 1), its number padded to two digits: i = 0 is
        // ICOPLANZV01 and i = 14 is ICOPLANZV15.
        const QColor planColours[15] = {Qt::red,           Qt::yellow,        QColor(0, 200, 0), Qt::cyan,
                                        Qt::blue,          Qt::magenta,       Qt::white,         Qt::gray,
                                        QColor(40, 40, 40), QColor(128, 0, 128), QColor(0, 0, 128), QColor(0, 128, 128),
                                        olive,             QColor(128, 0, 0), QColor(0, 100, 0)};
        for (int i = 0; i < 15; ++i) {
            const QColor colour = planColours[i];
            // Black on black would vanish: group 09 gets a white rim.
            l.append({QStringLiteral("ICOPLANZV%1").arg(i + 1, 2, 10, QChar(u'0')), 16, [colour](QPainter &p, int s) {
                          triangle(p, s, colour);
                          // Only QColor(40, 40, 40) passes this test, with lightness 40; the
                          // darkest of the others, QColor(0, 100, 0), has lightness exactly 50 and
                          // so gets no rim.
                          if (colour.lightness() < 50) {
                              p.setPen(Qt::white);
                              p.setBrush(Qt::NoBrush);
                              p.drawPolygon(QPolygonF{QPointF(s / 2.0, 2), QPointF(s - 2.0, s - 3.0), QPointF(2, s - 3.0)});
                          }
                      }});
        }
        l.append({"ICOPLANZVUDEF", 16, [](QPainter &p, int s) {
                      p.setPen(QPen(Qt::yellow, 2));
                      p.setBrush(Qt::NoBrush);
                      p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
                      p.setPen(Qt::NoPen);
                      p.setBrush(Qt::red);
                      p.drawPolygon(QPolygonF{QPointF(8, 4), QPointF(12, 11), QPointF(4, 11)});
                  }});
        l.append({"ICOMORVE", 16, [](QPainter &p, int) {
                      p.setPen(QPen(QColor(0, 70, 160), 2));
                      p.drawPolyline(QPolygonF{QPointF(2, 14), QPointF(2, 2), QPointF(8, 9), QPointF(14, 2), QPointF(14, 14)});
                  }});
        l.append({"ICOHAUS", 16, [](QPainter &p, int) {
                      p.fillRect(3, 8, 10, 7, QColor(230, 220, 190));
                      p.setPen(Qt::black);
                      p.drawRect(3, 8, 10, 7);
                      p.setBrush(Qt::red);
                      p.drawPolygon(QPolygonF{QPointF(1, 8), QPointF(8, 2), QPointF(15, 8)});
                  }});
        l.append({"ICOBAUM", 16, [](QPainter &p, int) {
                      p.fillRect(7, 10, 2, 6, QColor(110, 60, 20));
                      p.setPen(Qt::NoPen);
                      p.setBrush(QColor(0, 150, 0));
                      p.drawEllipse(QRectF(2, 1, 12, 11));
                  }});
        l.append({"ICOAUTO", 16, [](QPainter &p, int) {
                      p.setPen(Qt::NoPen);
                      p.setBrush(Qt::blue);
                      p.drawRoundedRect(QRectF(1, 7, 14, 5), 1, 1);
                      p.drawRect(QRectF(4, 4, 7, 4));
                      p.setBrush(Qt::black);
                      p.drawEllipse(QRectF(3, 11, 3, 3));
                      p.drawEllipse(QRectF(10, 11, 3, 3));
                  }});
        l.append({"ICOLEUCHTE", 16, [](QPainter &p, int) {
                      p.fillRect(7, 5, 2, 11, Qt::darkGray);
                      p.setPen(Qt::NoPen);
                      p.setBrush(Qt::yellow);
                      p.drawEllipse(QRectF(4, 0, 8, 6));
                  }});
        l.append({"ICOMOEBEL", 16, [](QPainter &p, int) {
                      p.setPen(QPen(Qt::blue, 2));
                      p.drawLine(4, 1, 4, 15);
                      p.drawLine(4, 9, 12, 9);
                      p.drawLine(12, 9, 12, 15);
                  }});
        l.append({"ICOMENSCH", 16, [](QPainter &p, int) {
                      p.setPen(QPen(Qt::magenta, 2));
                      p.setBrush(Qt::magenta);
                      p.drawEllipse(QRectF(6, 1, 4, 4));
                      p.drawLine(8, 5, 8, 11);
                      p.drawLine(3, 7, 13, 7);
                      p.drawLine(8, 11, 4, 15);
                      p.drawLine(8, 11, 12, 15);
                  }});
        l.append({"ICOSCHLEPPKURVE", 16, [](QPainter &p, int) {
                      p.setPen(QPen(QColor(40, 40, 40), 1.5));
                      p.setBrush(Qt::NoBrush);
                      // Angles are in sixteenths of a degree: each arc starts at 12 o'clock and
                      // sweeps 90 degrees counter-clockwise. Only the upper-left quarter of the 26
                      // px circle is drawn, and it fits within the 16 px square (from 14,1 to
                      // 1,14).
                      p.drawArc(QRectF(1, 1, 26, 26), 90 * 16, 90 * 16);
                      p.drawArc(QRectF(5, 5, 18, 18), 90 * 16, 90 * 16);
                  }});
        l.append({"ICOWENDEANLAGE", 16, [](QPainter &p, int) {
                      p.setPen(Qt::NoPen);
                      p.setBrush(QColor(230, 200, 0));
                      p.drawRect(QRectF(0, 6, 8, 4));
                      p.drawEllipse(QRectF(6, 2, 10, 12));
                  }});
        l.append({"BMPOVFLAECHE1", 64, [](QPainter &p, int s) {
                      p.fillRect(square(s), salmon);
                      hatch(p, square(s), salmon.darker(150), 6);
                      p.setPen(Qt::black);
                      p.setBrush(Qt::white);
                      p.drawEllipse(QRectF(s * 0.35, s * 0.35, s * 0.3, s * 0.3));
                  }});
        l.append({"BMPOBJVERWLINIE", 64, [](QPainter &p, int s) {
                      p.setPen(QPen(Qt::red, 3));
                      p.drawLine(6, s / 3, s - 6, s / 3);
                      p.setPen(QPen(Qt::blue, 3));
                      p.drawLine(6, 2 * s / 3, s - 6, 2 * s / 3);
                  }});
        l.append({"ICOOBJVERWPUNKT", 64, [](QPainter &p, int s) {
                      disc(p, s, QColor(0, 170, 0));
                      p.setPen(QPen(Qt::black, 2));
                      p.drawLine(s / 2, s / 4, s / 2, 3 * s / 4);
                      p.drawLine(s / 4, s / 2, 3 * s / 4, s / 2);
                  }});
        l.append({"BMPOVDARSTFLFUELL", 64, [](QPainter &p, int s) { p.fillRect(square(s), salmon); }});
        l.append({"BMPOVDARSTFLSCHRAFF", 64, [](QPainter &p, int s) {
                      p.setPen(Qt::black);
                      p.drawRect(square(s));
                      hatch(p, square(s), QColor(0, 150, 0), 7);
                  }});
        l.append({"BMPOVDARSTFL_HF", 64, [](QPainter &p, int s) {
                      p.fillRect(square(s), salmon);
                      hatch(p, square(s), QColor(0, 150, 0), 7);
                  }});
        l.append({"BMPOVDARSTFLBLOCK", 64, [](QPainter &p, int s) {
                      p.setPen(Qt::black);
                      p.drawRect(square(s));
                      p.setBrush(Qt::black);
                      const QRectF r = square(s).adjusted(6, 6, -6, -6);
                      // Each pass places one dot on every side, each measured from that side's own
                      // starting corner in clockwise order (top-left, top-right, bottom-right,
                      // bottom-left), so the dots run round the frame.
                      for (double t = 0; t < 1.0; t += 0.2) {
                          p.drawEllipse(QPointF(r.left() + t * r.width(), r.top()), 2, 2);
                          p.drawEllipse(QPointF(r.right(), r.top() + t * r.height()), 2, 2);
                          p.drawEllipse(QPointF(r.right() - t * r.width(), r.bottom()), 2, 2);
                          p.drawEllipse(QPointF(r.left(), r.bottom() - t * r.height()), 2, 2);
                      }
                  }});
        l.append({"BMPOVDARSTFLVPOLY", 64, [](QPainter &p, int s) {
                      p.setPen(QPen(QColor(150, 200, 255), 6));
                      p.drawRect(square(s).adjusted(5, 5, -5, -5));
                      p.setPen(Qt::black);
                      p.setBrush(Qt::NoBrush);
                      p.drawRect(square(s));
                  }});
        l.append({"BMPOVDARSTFLBRSCHM", 64, [](QPainter &p, int s) {
                      p.setPen(QPen(Qt::black, 1, Qt::DashLine));
                      p.drawRect(QRectF(8, 4, s - 16, s / 2.0 - 8));
                      p.setPen(Qt::black);
                      const QRectF low(8, s / 2.0 + 4, s - 16, s / 2.0 - 10);
                      p.drawRect(low);
                      p.drawRect(low.adjusted(3, 3, -3, -3));
                      // Short ticks every 6 px hang from the top edge of the lower box, starting 4
                      // px in.
                      for (double x = low.left() + 4; x < low.right(); x += 6)
                          p.drawLine(QPointF(x, low.top()), QPointF(x, low.top() + 3));
                  }});
        l.append({"BMPOVDARSTFLBRUMSIG", 64, [](QPainter &p, int s) {
                      p.setPen(QPen(Qt::red, 2));
                      p.drawRect(square(s));
                      p.setPen(QPen(QColor(0, 150, 0), 2));
                      const QRectF inner = square(s).adjusted(10, 10, -10, -10);
                      p.drawRect(inner);
                      p.drawLine(square(s).topLeft(), inner.topLeft());
                  }});
        l.append({"BMPOVDARSTFLBRUMGRENZ", 64, [](QPainter &p, int s) {
                      p.setPen(QPen(QColor(140, 80, 30), 2));
                      p.drawRect(square(s));
                  }});
        l.append({"BMPOVDARSTFLBRRSPOLY", 64, [](QPainter &p, int s) {
                      p.setPen(QPen(Qt::black, 4, Qt::DashLine));
                      p.drawRect(square(s));
                  }});
        l.append({"BMPOVDARSTLINIE", 32, [](QPainter &p, int) {
                      p.setPen(QPen(QColor(0, 170, 0), 2));
                      p.drawPolyline(QPolygonF{QPointF(3, 26), QPointF(14, 8), QPointF(29, 14)});
                  }});
        l.append({"BMPOVDARSTDOPPPOLY", 64, [](QPainter &p, int s) {
                      p.fillRect(0, 0, s, s, Qt::black);
                      p.setPen(QPen(Qt::white, 2));
                      p.drawLine(8, s - 8, s - 16, 8);
                      p.setPen(QPen(olive, 2));
                      p.drawLine(16, s - 8, s - 8, 8);
                  }});
        // Same drawing as BMPOVDARSTDOPPPOLY with the colours of the two lines swapped.
        l.append({"BMPOVDARSTDOPPPOLYLI", 64, [](QPainter &p, int s) {
                      p.fillRect(0, 0, s, s, Qt::black);
                      p.setPen(QPen(olive, 2));
                      p.drawLine(8, s - 8, s - 16, 8);
                      p.setPen(QPen(Qt::white, 2));
                      p.drawLine(16, s - 8, s - 8, 8);
                  }});
        l.append({"BMPOVDARSTDREIPOLYLI", 64, [](QPainter &p, int s) {
                      p.fillRect(0, 0, s, s, Qt::black);
                      p.setPen(QPen(Qt::blue, 2, Qt::DashLine));
                      p.drawLine(8, s - 8, s - 24, 8);
                      p.setPen(QPen(olive, 2));
                      p.drawLine(16, s - 8, s - 16, 8);
                      p.setPen(QPen(Qt::white, 2));
                      p.drawLine(24, s - 8, s - 8, 8);
                  }});
        l.append({"BMPOVDARSTPOLYBLOCK", 64, [](QPainter &p, int s) {
                      p.setPen(QPen(Qt::red, 2));
                      p.drawLine(12, s / 2, s - 12, s / 2);
                      p.setBrush(Qt::red);
                      p.drawEllipse(QPointF(10, s / 2.0), 5, 5);
                      p.drawRect(QRectF(s - 15, s / 2.0 - 5, 10, 10));
                  }});
        l.append({"BMPOVDARSTLINIEBLOCK", 32, [](QPainter &p, int s) {
                      p.fillRect(0, 0, s, s, Qt::black);
                      p.setPen(QPen(Qt::white, 2));
                      p.drawLine(2, s / 2, s - 2, s / 2);
                      p.setPen(QPen(QColor(0, 200, 0), 2));
                      // Green cross ticks at x = 6, 14, 22 and 30 on the 32 px square.
                      for (int x = 6; x < s; x += 8)
                          p.drawLine(x, s / 2 - 5, x, s / 2 + 5);
                  }});
        l.append({"BMPOVDARSTLINIESTP", 32, [](QPainter &p, int s) {
                      p.setPen(Qt::black);
                      // Boxes 7 px wide at x = 2, 9, 16 and 23; the green dot at x = 28 overlaps
                      // the last box.
                      for (int x = 2; x < s - 4; x += 7)
                          p.drawRect(x, 8, 7, 14);
                      p.setPen(Qt::NoPen);
                      p.setBrush(QColor(0, 170, 0));
                      p.drawEllipse(QPointF(s - 4, 15), 3, 3);
                  }});
        l.append({"BMPOVSYMGESCHL", 48, [](QPainter &p, int s) {
                      p.setPen(QPen(Qt::black, 2));
                      p.drawPolyline(QPolygonF{QPointF(6, s - 6), QPointF(6, 6), QPointF(s - 6, 6)});
                      p.setBrush(Qt::black);
                      // The signatureCorner pattern at 48 px, with a 6 px margin and 8 px spacing:
                      // blocks at 12, 20, 28 and 36 on each leg.
                      for (int i = 12; i < s - 6; i += 8) {
                          p.drawRect(QRectF(8, i, 4, 4));
                          p.drawRect(QRectF(i, 8, 4, 4));
                      }
                  }});
        l.append({"BMPOVSYMOFFECK", 64, [](QPainter &p, int s) {
                      signatureCorner(p, s);
                      p.setBrush(Qt::red);
                      // A red square over the corner point, which is what sets this picture apart
                      // from BMPOVSYMOFFOHNEECK.
                      p.drawRect(QRectF(9, 9, 8, 8));
                  }});
        l.append({"BMPOVSYMOFFOHNEECK", 64, [](QPainter &p, int s) { signatureCorner(p, s); }});
        l.append({"BMPARROWDOWN", 16, [](QPainter &p, int s) {
                      // The whole square gets a light grey ground, so unlike most pictures it has
                      // no transparent background.
                      p.fillRect(0, 0, s, s, QColor(212, 208, 200));
                      p.setPen(Qt::NoPen);
                      p.setBrush(Qt::black);
                      p.drawRect(QRectF(6, 2, 4, 6));
                      p.drawPolygon(QPolygonF{QPointF(3, 8), QPointF(13, 8), QPointF(8, 14)});
                  }});
        return l;
    }();
    return list;
}

} // namespace

// Built once from pictures() on the first call, in the same order.
const QStringList &catalogPictureNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const Picture &picture : pictures())
            n.append(picture.name);
        return n;
    }();
    return names;
}

// Upper-casing the request first makes any case work: "icoovred" finds ICOOVRED. A hit returns the
// cached pixmap. A miss searches the list in order and draws the entry at its own size with
// antialiasing. An unknown name returns a null pixmap and is not cached, so every such call
// searches again.
QPixmap catalogPicture(const QString &name)
{
    static QHash<QString, QPixmap> drawn;
    const QString key = name.toUpper();
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    for (const Picture &picture : pictures()) {
        if (key != picture.name)
            continue;
        QPixmap pixmap(picture.size, picture.size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        picture.draw(painter, picture.size);
        // The painter must end before the pixmap is stored and returned, so the drawing is
        // complete.
        painter.end();
        drawn.insert(key, pixmap);
        return pixmap;
    }
    return {};
}

namespace {

// Each pixmap is scaled smoothly to size x size. An unknown name still yields an icon (a null
// one), so element i always belongs to names[i].
QList<QIcon> iconsOf(const QStringList &names, int size)
{
    QList<QIcon> icons;
    for (const QString &name : names)
        icons.append(QIcon(catalogPicture(name).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return icons;
}

// Must format the names exactly as pictures() does (two digits, zero-padded), or the plan-group
// icons would not be found.
QStringList planNames()
{
    QStringList names;
    for (int i = 1; i <= 15; ++i)
        names.append(QStringLiteral("ICOPLANZV%1").arg(i, 2, 10, QChar(u'0')));
    return names;
}

} // namespace

// The 16 px discs are scaled down to 8 x 8.
QList<QIcon> tabImageList()
{
    return iconsOf({QStringLiteral("ICOOVRED"), QStringLiteral("ICOOVGREEN")}, 8);
}

// Element 0 is ICOFS2, elements 1 to 15 are the plan groups 01 to 15, and elements 16 to 25 follow
// the order listed here, so ICOMORVE is 16 and ICOPLANZVUDEF is 25, 26 in all.
QList<QIcon> catalogTreeImageList()
{
    return iconsOf(QStringList{QStringLiteral("ICOFS2")} + planNames()
                       + QStringList{QStringLiteral("ICOMORVE"), QStringLiteral("ICOHAUS"), QStringLiteral("ICOBAUM"),
                                     QStringLiteral("ICOAUTO"), QStringLiteral("ICOLEUCHTE"), QStringLiteral("ICOMOEBEL"),
                                     QStringLiteral("ICOMENSCH"), QStringLiteral("ICOSCHLEPPKURVE"),
                                     QStringLiteral("ICOWENDEANLAGE"), QStringLiteral("ICOPLANZVUDEF")},
                   16);
}

// ICOFS2, the 15 plan groups and ICOPLANZVUDEF: 17 icons, with UDEF at 16.
QList<QIcon> explorerTreeImageList()
{
    return iconsOf(QStringList{QStringLiteral("ICOFS2")} + planNames() + QStringList{QStringLiteral("ICOPLANZVUDEF")}, 16);
}

} // namespace catalog
