#pragma once

#include <QString>

namespace acad {

// New and open drawing, for the drawings page of a project. Both leave the drawing the
// active AutoCAD document and run the AutoCAD-side add-on's start LISP in it. AutoCAD busy
// or gone: each step gives up after the retry limit without a message.

// A new drawing from the template (empty: none; passed to AutoCAD as it is). The 2000 family
// adds a document, or in single-document mode (SDI > 0) replaces the active drawing; R14
// replaces it. Then the lines "(vl-load-all \"start.lsp\") ", "(F:NEU) ", "(F:STANDARD) "
// are sent and AutoCAD's window is brought to the front (ACADSHOW). When AutoCAD did not
// create the drawing within the retry limit, nothing is sent and the answer is false.
bool ACADNEW(const QString &templateFile = {});

// What ACADOPENDWG did.
struct DrawingStart
{
    bool created = false;   // the file did not exist; the new drawing was saved under it
    QString failure;        // not empty: the file did not exist and no drawing was saved under
                            // it; the planner's message, in German, saying why
};

// Makes AutoCAD visible, then opens the drawing when its file exists (found ignoring case;
// a document already open under that full path is activated instead) and sends
// "(vl-load-all \"start.lsp\") " and "(F:NEU) "; else creates it with ACADNEW from the
// template and saves it under the path. A save AutoCAD refuses (a folder that does not
// exist, a file it cannot write) is not repeated; the caller then sends nothing more.
DrawingStart ACADOPENDWG(const QString &path, const QString &templateFile);

} // namespace acad
