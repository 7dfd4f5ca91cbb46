#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The program's pictures. Each image has the name the windows know it by; the image lists
// of the windows are numbered from 1, as the windows number their images.
namespace resources {

enum class Image {
    AAAAPPICO,          // the program's icon
    ICOINFO,
    ICOQUESTION,
    ICONEU_KF,          // the new-project assistant
    ICOPM_EXPLORER,
    ICOPROJEKTOPEN,
    ICOPROJEKTCLOSED,
    ICOPROJEKTLADEN_KF, // the project window
    ICOZEICHNUNGENOFFEN,
    ICOZEICHNUNGENGESCHLOSSEN,
    ICORASTEROFFEN,
    ICORASTERGESCHLOSSEN,
    ICOTEXTEOFFEN,
    ICOTEXTEGESCHLOSSEN,
    ICOTABELLENOFFEN,
    ICOTABELLENGESCHLOSSEN,
    ICOSACHDATOFFEN,
    ICOSACHDATGESCHLOSSEN,
    ICOMMOFFEN,
    ICOMMGESCHLOSSEN,
    ICOZEICHNUNG,       // files of a folder, by kind
    ICORASTER,
    ICOTEXTE,
    ICOTABELLEN,
    ICOSACHDAT,
    ICOMM,
    ICOACADMAP,         // tabs of the project window
    ICOPM_RASTER,
    ICOPM_SACHDATEN,
    ICOPM_TEXTE,
    ICOPM_TABELLEN,
    ICOPM_MULTIMEDIA,
    DIRSEL,             // the picture of the folder buttons (DIRSEL.BMP)
    LOGO,               // the logo of the welcome window and the about box (mor.bmp)
    PROJNEU,            // the assistant's picture (ProjNeu.BMP)
    TB_BEENDEN,         // the shell's toolbar, where no image above fits
    TB_PROJEKTLOESCHEN,
    TB_EINSTELLUNGEN,
    TB_OBJEKTKATALOG,
    TB_BILANZ,
    TB_REORGANISATION,
    TB_MAIL,
    TB_HOMEPAGE,
};
inline constexpr int imageCount = int(Image::TB_HOMEPAGE) + 1;

// The image drawn at `size`; the image's own size when `size` is empty.
QPixmap picture(Image image, QSize size = {});
// The image as a window or item icon (drawn sharp at 16 and 32 pixels).
QIcon icon(Image image);

// The image lists; an index outside the list gives a null icon.
// The explorer tree, 1..14: open and closed project, then each folder kind open and closed.
inline constexpr int explorerTreeImageCount = 14;
QIcon explorerTreeImage(int index);
// The explorer's file list, 1..7: drawings, raster, texts, tables, attribute data,
// multimedia, a (closed) project.
inline constexpr int explorerListImageCount = 7;
QIcon explorerListImage(int index);
// The project window's tabs and file lists, 1..6: drawings, texts, tables, attribute data,
// multimedia, raster.
inline constexpr int projectWindowImageCount = 6;
QIcon projectWindowImage(int index);
// The drawing history, 1..2: a change with a note, a change without one.
inline constexpr int drawingHistoryImageCount = 2;
QIcon drawingHistoryImage(int index);

} // namespace resources
