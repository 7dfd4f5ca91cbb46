#pragma once

#include <QObject>
#include <QString>

namespace projects {

// The drawing commands of the drawings page that act on AutoCAD. Each sends its command
// lines through ACADSENDCOMMAND; every path inside a LISP call goes through lispString.

// The file of a new drawing: the entered name without surrounding blanks, ".DWG" appended
// unless it already ends so (in any case), in the folder; empty for a name of blanks.
QString newDrawingFile(const QString &folder, const QString &enteredName);

// The ARX module of the raster add-on chosen in the settings (Extras), with every backslash
// doubled; empty when loading is off or neither add-on is chosen.
QString rasterModule();
// Loads that module into AutoCAD, when there is one.
void LOADRASTER();

// Opens the file in AutoCAD, by its kind: a TCD raster file through the raster add-on, a
// DXF file imported into a new drawing saved as the same name with ".DWG" (when that
// drawing exists the user is asked first; No leaves the import unsaved), any other file
// with ACADOPENDWG. Then AutoCAD in front and "br ". An error AutoCAD raises on the way is
// shown ("Beim Start der Zeichnung ist ein Fehler aufgetreten. ..."), as is a missing file
// AutoCAD could not create; answers false then.
bool openDrawing(const QString &file, QObject *owner);

// Opens or creates the drawing (ACADOPENDWG with the template), loads the raster add-on,
// brings AutoCAD's window for it to the front and sends "br ", and "global " when the
// drawing was created. Answers whether it was created. A new drawing AutoCAD did not save
// under the file is reported ("Zeichnung bearbeiten!", saying why) and nothing is sent.
bool createDrawing(const QString &file, const QString &templateFile, QObject *owner);

// Hands the drawing to the add-on's attach function and switches Map's workspace on.
void attachDrawing(const QString &file);

// The warning shown when AutoCAD raised an error while a drawing was started.
QString drawingStartErrorText(const QString &description);

} // namespace projects
