#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace catalog {

// The catalogue's pictures, drawn by the program itself: the tree icons of the code groups
// (ICOFS2, ICOPLANZV01 to ICOPLANZV15, ICOPLANZVUDEF, ICOMORVE, ICOHAUS, ICOBAUM, ICOAUTO,
// ICOLEUCHTE, ICOMOEBEL, ICOMENSCH, ICOSCHLEPPKURVE, ICOWENDEANLAGE), the tab markers
// ICOOVRED and ICOOVGREEN, and the pictures of the pages' buttons and previews (ICO... and
// BMP... of the topology, area, line and edge-signature pages). Each is found by its resource
// name (any case) in its own size; an unknown name gives a null pixmap.
QPixmap catalogPicture(const QString &name);
// Every resource name, in the order above.
const QStringList &catalogPictureNames();

// The image lists: the page tabs' markers (1 ICOOVRED, 2 ICOOVGREEN, 8 x 8), the catalogue
// tree's 26 images (16 x 16; image n of catalog::treeImage is element n - 1) and the
// designation explorer's 17.
QList<QIcon> tabImageList();
QList<QIcon> catalogTreeImageList();
QList<QIcon> explorerTreeImageList();

} // namespace catalog
