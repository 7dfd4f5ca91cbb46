/*
 * Writes the demo's hatch-pattern files and line-type file into a CAD support folder, taking their
 * text from the raw strings below. writeTextWhenMissing converts each text to Windows-1252 with CR
 * LF line ends before writing it. The three writes are joined with &&, so the first failure leaves
 * the files after it unwritten.
 */
#include "demosupportfiles.h"

#include "demofiles.h"

#include "platform/cp1252.h"

#include <QDir>


namespace {

// Pattern lines: "*NAME,description", then one line family per line: angle, origin x and y,
// offset along and across the lines, dash lengths (positive drawn, negative gap, 0 a dot).
const char *const planPatterns = R"(;; Planzeichen-Schraffuren der Demo-Installation von Brelvane Morvellian 5
;; Einheiten in Millimetern
*ANSI31,Schräge Linien 45 Grad (Wohnbauflächen)
45, 0,0, 0,3
*ANSI32,Schräge Doppellinien (besondere Wohngebiete)
45, 0,0, 0,6
45, 0.8,0, 0,6
*ANSI33,Schräge Linien mit Strichlinie (Gewerbe)
45, 0,0, 0,5
45, 1.8,0, 2.5,5, 2.5,-1.2
*ANSI34,Schräge Viererbündel (Sondergebiete)
45, 0,0, 0,10
45, 0.6,0, 0,10
45, 1.2,0, 0,10
45, 1.8,0, 0,10
*ANSI35,Schräge Linien mit Punktreihe (Landwirtschaft)
45, 0,0, 0,5
45, 1.8,0, 2.5,5, 3,-1, 0,-1
*ANSI36,Schräge Strich-Punkt-Linien (Wasserwirtschaft)
45, 0,0, 4,3.5, 5,-1.5, 0,-1.5
*ANSI37,Kreuzschraffur 45 Grad (Misch- und Kerngebiete)
45, 0,0, 0,3
135, 0,0, 0,3
*ANSI38,Kreuzschraffur mit Strichen (Luftverkehr)
45, 0,0, 0,3
135, 0,0, 5,6, 6,-4
*CROSS,Kleine Kreuze (Friedhof)
0, 0,0, 6,6, 2,-4
90, 1,-1, 6,6, 2,-4
*DOTS,Punktraster (Verkehrsflächen besonderer Zweckbestimmung)
0, 0,0, 1.2,2.4, 0,-2.4
*RAILROAD,Gleise mit Schwellen (Bahnanlagen)
0, 0,0, 0,10
0, 0,1.6, 0,10
90, 0,-0.6, 10,3, 2.8,-7.2
)";

// Example: "90, 0,0, 9,9, 1.6,-16.4" draws lines at 90 degrees from 0,0, spaced 9 along and 9
// across. Each line draws 1.6, then leaves a gap of 16.4, repeating every 18.
const char *const greenPatterns = R"(;; Grünflächen-Schraffuren der Demo-Installation von Brelvane Morvellian 5

*GRASS,Grasbüschel (Grünflächen)
90, 0,0, 9,9, 1.6,-16.4
60, 0,0, 10.392,6, 1.6,-16.4
120, 0,0, 10.392,6, 1.6,-16.4
*TREES,Baumsignaturen (Wald, Streuobst)
0, 0,0, 10,10, 3,-7
90, 1.5,-1.5, 10,10, 3,-7
45, 0.4,-1.1, 14.142,7.071, 0.6,-0.4, 0.6,-12.54
*WIESE,Wiese mit kurzen Halmen
75, 0,0, 5,5, 0.8,-1, 0,-1, 0.8,-6.4
105, 0.4,0, 5,5, 0.8,-9
)";

// Line types: "*NAME,description", then "A," and the dash lengths.
const char *const lineTypes = R"(;; Linientypen der Demo-Installation von Brelvane Morvellian 5 (Millimeter)
*DOT,Punktiert . . . . . . . .
A,0,-3
*DASHED,Gestrichelt __ __ __ __
A,6,-3
*DASHDOT,Strichpunkt __ . __ . __
A,6,-2,0,-2
*HIDDEN,Verdeckt _ _ _ _ _ _
A,3,-1.5
*BORDER,Grenze __ __ . __ __ .
A,6,-2,6,-2,0,-2
*BAUGRENZE,Baugrenze __ . . __ . .
A,6,-1.5,0,-1.5,0,-1.5
*BAULINIE,Baulinie ___ . ___ .
A,10,-1.5,0,-1.5
*GAS_LINE,Gasleitung ___ G ___ G
A,8,-4
)";

// A text file as the CAD program reads them: Windows-1252, lines ending in CR LF.
bool writeTextWhenMissing(const QString &path, const char *text)
{
    // The texts are UTF-8 in the source because of their umlauts, so they are converted before
    // being written. The raw strings contain only bare \n line ends, so each one becomes exactly
    // one CR LF.
    QByteArray bytes = platform::toWindows1252(QString::fromUtf8(text));
    bytes.replace("\n", "\r\n");
    return writeWhenMissing(path, bytes);
}

} // namespace

// Written in the order pattern, green pattern, line type. For a line type, "A,6,-2,0,-2" (DASHDOT)
// means a dash of 6, a gap of 2, a dot and a gap of 2, repeating every 10.
bool addDemoSupportFiles(const QString &folder)
{
    const QDir dir(folder);
    return writeTextWhenMissing(dir.filePath(QStringLiteral("planzeichen.pat")), planPatterns)
        && writeTextWhenMissing(dir.filePath(QStringLiteral("gruen.pat")), greenPatterns)
        && writeTextWhenMissing(dir.filePath(QStringLiteral("planzeichen.lin")), lineTypes);
}
