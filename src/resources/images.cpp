/*
 * Turns each Image into a picture drawn from an SVG resource named after it, and keeps one shared
 * icon per image. fileName maps the image's enum position to the file's base name, so the name
 * list must follow the enum's order. picture renders at a given size, icon caches a 16- and
 * 32-pixel version, and each numbered image list maps the windows' 1-based indexes onto images
 * through fromList.
 */
#include "resources/images.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace resources {

namespace {

const char *fileName(Image image)
{
    static constexpr std::array<const char *, imageCount> names{
        "aaaappico",  "icoinfo",      "icoquestion",         "iconeu_kf",
        "icopm_explorer", "icoprojektopen", "icoprojektclosed", "icoprojektladen_kf",
        "icozeichnungenoffen", "icozeichnungengeschlossen", "icorasteroffen", "icorastergeschlossen",
        "icotexteoffen", "icotextegeschlossen", "icotabellenoffen", "icotabellengeschlossen",
        "icosachdatoffen", "icosachdatgeschlossen", "icommoffen", "icommgeschlossen",
        "icozeichnung", "icoraster", "icotexte", "icotabellen", "icosachdat", "icomm",
        "icoacadmap", "icopm_raster", "icopm_sachdaten", "icopm_texte", "icopm_tabellen", "icopm_multimedia",
        "dirsel", "logo", "projneu",
        "tb_beenden", "tb_projektloeschen", "tb_einstellungen", "tb_objektkatalog", "tb_bilanz",
        "tb_reorganisation", "tb_mail", "tb_homepage", "icoflbilgruppe", "icoflbilflaeche",
    };
    // The enum's underlying value is the index, so the position of a name in the list decides its
    // image.
    return names[std::size_t(image)];
}

template <std::size_t N>
QIcon fromList(const std::array<Image, N> &list, int index)
{
    // Index 0 or N+1 gives a null icon; index 1 gives list[0].
    if (index < 1 || index > int(N))
        return {};
    return icon(list[std::size_t(index - 1)]);
}

} // namespace

QPixmap picture(Image image, QSize size)
{
    QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(QLatin1String(fileName(image))));
    // A missing or unreadable resource gives a null pixmap.
    if (!renderer.isValid())
        return {};
    if (size.isEmpty())
        size = renderer.defaultSize();
    QPixmap pixmap(size);
    // A new pixmap's content is undefined, so it is cleared first and whatever the SVG leaves
    // uncovered stays transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The renderer scales the drawing to the pixmap's whole area.
    renderer.render(&painter);
    return pixmap;
}

QIcon icon(Image image)
{
    // Rendering a picture costs far more than sharing one: a tree of a few thousand items
    // would otherwise render its icons anew for every item. Icons are made on the window
    // thread only.
    static QHash<int, QIcon> made;
    auto found = made.find(int(image));
    if (found == made.end()) {
        QIcon result;
        // Both sizes go into one icon, so views pick the sharper one for their size.
        for (int side : {16, 32})
            result.addPixmap(picture(image, {side, side}));
        found = made.insert(int(image), result);
    }
    return *found;
}

QIcon explorerTreeImage(int index)
{
    static constexpr std::array list{
        Image::ICOPROJEKTOPEN,      Image::ICOPROJEKTCLOSED,          Image::ICOZEICHNUNGENOFFEN,
        Image::ICOZEICHNUNGENGESCHLOSSEN, Image::ICORASTEROFFEN,      Image::ICORASTERGESCHLOSSEN,
        Image::ICOTEXTEOFFEN,       Image::ICOTEXTEGESCHLOSSEN,       Image::ICOTABELLENOFFEN,
        Image::ICOTABELLENGESCHLOSSEN, Image::ICOSACHDATOFFEN,        Image::ICOSACHDATGESCHLOSSEN,
        Image::ICOMMOFFEN,          Image::ICOMMGESCHLOSSEN,
    };
    // The assertion keeps each list and its count in the header in step at compile time.
    static_assert(list.size() == explorerTreeImageCount);
    return fromList(list, index);
}

QIcon explorerListImage(int index)
{
    static constexpr std::array list{Image::ICOZEICHNUNG, Image::ICORASTER, Image::ICOTEXTE, Image::ICOTABELLEN,
                                     Image::ICOSACHDAT, Image::ICOMM, Image::ICOPROJEKTCLOSED};
    static_assert(list.size() == explorerListImageCount);
    return fromList(list, index);
}

QIcon projectWindowImage(int index)
{
    // Index 1 is the drawings picture ICOACADMAP and index 6 the raster picture ICOPM_RASTER.
    static constexpr std::array list{Image::ICOACADMAP, Image::ICOPM_TEXTE, Image::ICOPM_TABELLEN,
                                     Image::ICOPM_SACHDATEN, Image::ICOPM_MULTIMEDIA, Image::ICOPM_RASTER};
    static_assert(list.size() == projectWindowImageCount);
    return fromList(list, index);
}

QIcon drawingHistoryImage(int index)
{
    static constexpr std::array list{Image::ICOINFO, Image::ICOQUESTION};
    static_assert(list.size() == drawingHistoryImageCount);
    return fromList(list, index);
}

QIcon schemaTreeImage(int index)
{
    static constexpr std::array list{Image::ICOFLBILGRUPPE, Image::ICOFLBILFLAECHE};
    static_assert(list.size() == schemaTreeImageCount);
    return fromList(list, index);
}

} // namespace resources
