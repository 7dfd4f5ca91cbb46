// The demo installation's object catalogue: the master table BRNT and the profile "Standard"
// (BRNT0001, a copy of it) with the planning objects of a land-use plan.

#include "democatalogue.h"

#include "catalog/catalogrecord.h"
#include "maker/catalogtables.h"
#include "maker/dbautoinc.h"

#include <QFile>

#include <cstdio>

namespace {

// g group or subgroup row, a area, l line, p point.
struct DemoObject
{
    // Five-digit key written to CODE_NR and also built into every layer name of the object, for
    // example "bg-01101" for code 01101 in set G.
    const char *code;
    // One of 'g', 'a', 'l' or 'p'; putObject turns 'a' into 1 and 'l' into 2, and any other
    // non-group letter into 3, the value it writes to FLAECHE.
    char kind;
    const char *designation;
    // For areas the mode also decides whether hatch fields are written: only a mode containing
    // "HA" or "HF" (such as "HA_FL", "HA_HA", "HF_FL") gets them. For points the value is ignored
    // and "PUNKT" is written instead.
    const char *mode;   // representation; empty: the kind's usual one
    // Padded on the left to three characters before it is stored, so "7" becomes "  7" and "30"
    // becomes " 30". Group rows leave it empty because they are committed before it is used.
    const char *colour; // AutoCAD colour of the layers
    // Used as written for a point's SYMB, lowercased for a line's line type, and given the suffix
    // ",_O" for a hatched area. Areas whose mode has no "HA" or "HF" leave it empty, and it is
    // never read for them.
    const char *detail; // hatch pattern of an area, symbol block of a point, line type of a line
    // Read as UTF-8 because it holds "§", like the designation; it is empty for the program's own
    // symbols and is still written, as an empty RECHT.
    const char *law;    // legal basis
};

// Rows are appended to the master table in this order, so each group or subgroup row comes before
// its members. The count reported at the end, std::size of this array, includes the group rows.
// Only the designation and the law are read as UTF-8. The code, mode, colour and detail hold plain
// ASCII here and are read with fromLatin1.
const DemoObject demoObjects[] = {
    {"01000", 'g', "Art der baulichen Nutzung", "", "", "", "§ 9 Abs. 1 Nr. 1 BauGB"},
    {"01100", 'g', "Wohnbauflächen", "", "", "", "§ 1 Abs. 1 Nr. 1 BauNVO"},
    {"01101", 'a', "Kleinsiedlungsgebiete (WS)", "HA_FL", "30", "ANSI31", "§ 2 BauNVO"},
    {"01102", 'a', "Reine Wohngebiete (WR)", "HA_FL", "10", "ANSI31", "§ 3 BauNVO"},
    {"01103", 'a', "Allgemeine Wohngebiete (WA)", "HA_FL", "11", "ANSI31", "§ 4 BauNVO"},
    {"01104", 'a', "Besondere Wohngebiete (WB)", "HA_FL", "12", "ANSI32", "§ 4a BauNVO"},
    {"01200", 'g', "Gemischte Bauflächen", "", "", "", "§ 1 Abs. 1 Nr. 2 BauNVO"},
    {"01201", 'a', "Dorfgebiete (MD)", "HA_FL", "32", "ANSI31", "§ 5 BauNVO"},
    {"01202", 'a', "Dörfliche Wohngebiete (MDW)", "HA_FL", "34", "ANSI31", "§ 5a BauNVO"},
    {"01203", 'a', "Mischgebiete (MI)", "HA_FL", "40", "ANSI37", "§ 6 BauNVO"},
    {"01204", 'a', "Urbane Gebiete (MU)", "HA_FL", "42", "ANSI37", "§ 6a BauNVO"},
    {"01205", 'a', "Kerngebiete (MK)", "HA_FL", "44", "ANSI37", "§ 7 BauNVO"},
    {"01300", 'g', "Gewerbliche Bauflächen", "", "", "", "§ 1 Abs. 1 Nr. 3 BauNVO"},
    {"01301", 'a', "Gewerbegebiete (GE)", "HA_FL", "8", "ANSI33", "§ 8 BauNVO"},
    {"01302", 'a', "Industriegebiete (GI)", "HA_FL", "9", "ANSI33", "§ 9 BauNVO"},
    {"01303", 'a', "Eingeschränkte Gewerbegebiete (GEe)", "HA_FL", "252", "ANSI33", "§ 8 BauNVO"},
    {"01400", 'g', "Sonderbauflächen", "", "", "", "§ 1 Abs. 1 Nr. 4 BauNVO"},
    {"01401", 'a', "Sondergebiet Wochenendhausgebiet", "HA_FL", "50", "ANSI34", "§ 10 BauNVO"},
    {"01402", 'a', "Sondergebiet Ferienhausgebiet", "HA_FL", "52", "ANSI34", "§ 10 BauNVO"},
    {"01403", 'a', "Sondergebiet Campingplatzgebiet", "HA_FL", "54", "ANSI34", "§ 10 BauNVO"},
    {"01404", 'a', "Sondergebiet großflächiger Einzelhandel", "HA_FL", "56", "ANSI34", "§ 11 BauNVO"},
    {"01405", 'a', "Sondergebiet Hochschule", "HA_FL", "58", "ANSI34", "§ 11 BauNVO"},
    {"01406", 'a', "Sondergebiet Klinik", "HA_FL", "60", "ANSI34", "§ 11 BauNVO"},
    {"01407", 'a', "Sondergebiet Hafen", "HA_FL", "62", "ANSI34", "§ 11 BauNVO"},
    {"01408", 'a', "Sondergebiet Windenergie", "HA_FL", "64", "ANSI34", "§ 11 BauNVO"},
    {"01409", 'a', "Sondergebiet Photovoltaik-Freiflächenanlage", "HA_FL", "66", "ANSI34", "§ 11 BauNVO"},
    {"02000", 'g', "Maß der baulichen Nutzung", "", "", "", "§ 9 Abs. 1 Nr. 1 BauGB"},
    {"02100", 'g', "Kennzahlen", "", "", "", "§ 16 BauNVO"},
    {"02101", 'p', "Grundflächenzahl (GRZ)", "", "7", "GRZ", "§ 19 BauNVO"},
    {"02102", 'p', "Geschossflächenzahl (GFZ)", "", "7", "GFZ", "§ 20 BauNVO"},
    {"02103", 'p', "Baumassenzahl (BMZ)", "", "7", "BMZ", "§ 21 BauNVO"},
    {"02104", 'p', "Grundfläche (GR)", "", "7", "GR", "§ 19 BauNVO"},
    {"02105", 'p', "Geschossfläche (GF)", "", "7", "GF", "§ 20 BauNVO"},
    {"02106", 'p', "Baumasse (BM)", "", "7", "BM", "§ 21 BauNVO"},
    {"02107", 'p', "Zahl der Vollgeschosse als Höchstmaß", "", "7", "VGMAX", "§ 20 BauNVO"},
    {"02108", 'p', "Zahl der Vollgeschosse zwingend", "", "7", "VGZW", "§ 20 BauNVO"},
    {"02109", 'p', "Zahl der Vollgeschosse als Mindestmaß", "", "7", "VGMIN", "§ 20 BauNVO"},
    {"02200", 'g', "Höhe baulicher Anlagen", "", "", "", "§ 18 BauNVO"},
    {"02201", 'p', "Traufhöhe als Höchstmaß", "", "7", "TH", "§ 18 BauNVO"},
    {"02202", 'p', "Firsthöhe als Höchstmaß", "", "7", "FH", "§ 18 BauNVO"},
    {"02203", 'p', "Oberkante baulicher Anlagen", "", "7", "OK", "§ 18 BauNVO"},
    {"02204", 'p', "Höhenbezugspunkt", "", "7", "HBP", "§ 18 BauNVO"},
    {"03000", 'g', "Bauweise, Baulinien, Baugrenzen", "", "", "", "§ 9 Abs. 1 Nr. 2 BauGB"},
    {"03100", 'g', "Bauweise", "", "", "", "§ 22 BauNVO"},
    {"03101", 'p', "Offene Bauweise", "", "7", "O", "§ 22 BauNVO"},
    {"03102", 'p', "Geschlossene Bauweise", "", "7", "G", "§ 22 BauNVO"},
    {"03103", 'p', "Nur Einzelhäuser zulässig", "", "7", "E", "§ 22 BauNVO"},
    {"03104", 'p', "Nur Doppelhäuser zulässig", "", "7", "D", "§ 22 BauNVO"},
    {"03105", 'p', "Nur Hausgruppen zulässig", "", "7", "H", "§ 22 BauNVO"},
    {"03106", 'p', "Nur Einzel- und Doppelhäuser zulässig", "", "7", "ED", "§ 22 BauNVO"},
    {"03107", 'p', "Abweichende Bauweise", "", "7", "A", "§ 22 BauNVO"},
    {"03200", 'g', "Baulinien, Baugrenzen", "", "", "", "§ 23 BauNVO"},
    {"03201", 'l', "Baulinie", "MARKI", "1", "BAULINIE", "§ 23 Abs. 2 BauNVO"},
    {"03202", 'l', "Baugrenze", "MARKI", "5", "BAUGRENZE", "§ 23 Abs. 3 BauNVO"},
    {"03203", 'p', "Firstrichtung", "", "7", "FIRST", "§ 9 Abs. 1 Nr. 2 BauGB"},
    {"03204", 'l', "Überbaubare Grundstücksfläche, Bebauungstiefe", "MARKI", "5", "DASHED", "§ 23 Abs. 4 BauNVO"},
    {"04000", 'g', "Flächen für den Gemeinbedarf", "", "", "", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"04100", 'g', "Gemeinbedarf", "", "", "", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"04101", 'a', "Flächen für den Gemeinbedarf", "FL_FL", "221", "", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"04102", 'p', "Öffentliche Verwaltung", "", "7", "GB_VERW", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"04103", 'p', "Schule", "", "7", "GB_SCHULE", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"04104", 'p', "Kirchen und kirchlichen Zwecken dienende Gebäude", "", "7", "GB_KIRCHE", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"04105", 'p', "Sozialen Zwecken dienende Gebäude", "", "7", "GB_SOZIAL", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"04106", 'p', "Gesundheitlichen Zwecken dienende Gebäude", "", "7", "GB_GESUND", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"04107", 'p', "Kulturellen Zwecken dienende Gebäude", "", "7", "GB_KULTUR", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"04108", 'p', "Sportlichen Zwecken dienende Gebäude", "", "7", "GB_SPORT", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"04109", 'p', "Feuerwehr", "", "7", "GB_FEUERW", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"04110", 'p', "Kindertagesstätte", "", "7", "GB_KITA", "§ 9 Abs. 1 Nr. 5 BauGB"},
    {"05000", 'g', "Flächen für den überörtlichen Verkehr", "", "", "", "§ 5 Abs. 2 Nr. 3 BauGB"},
    {"05100", 'g', "Überörtliche Verkehrswege", "", "", "", "§ 5 Abs. 2 Nr. 3 BauGB"},
    {"05101", 'a', "Autobahnen und autobahnähnliche Straßen", "FL_FL", "8", "", "§ 5 Abs. 2 Nr. 3 BauGB"},
    {"05102", 'a', "Sonstige überörtliche Hauptverkehrsstraßen", "FL_FL", "9", "", "§ 5 Abs. 2 Nr. 3 BauGB"},
    {"05103", 'a', "Flächen für Bahnanlagen", "HA_HA", "8", "RAILROAD", "§ 5 Abs. 2 Nr. 3 BauGB"},
    {"05104", 'a', "Flächen für den Luftverkehr", "HA_FL", "9", "ANSI38", "§ 5 Abs. 2 Nr. 3 BauGB"},
    {"06000", 'g', "Verkehrsflächen", "", "", "", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06100", 'g', "Straßenverkehr", "", "", "", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06101", 'a', "Straßenverkehrsflächen", "FL_FL", "41", "", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06102", 'l', "Straßenbegrenzungslinie", "MARKI", "3", "CONTINUOUS", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06103", 'l', "Bereich ohne Ein- und Ausfahrt", "MARKI6", "1", "CONTINUOUS", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06104", 'p', "Einfahrt", "", "7", "EINFAHRT", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06105", 'l', "Einfahrtbereich", "MARKI3", "3", "CONTINUOUS", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06200", 'g', "Verkehrsflächen besonderer Zweckbestimmung", "", "", "", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06201", 'a', "Verkehrsberuhigter Bereich", "HA_FL", "43", "DOTS", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06202", 'a', "Fußgängerbereich", "HA_FL", "45", "DOTS", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06203", 'a', "Öffentliche Parkfläche", "HA_FL", "47", "DOTS", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06204", 'a', "Fuß- und Radweg", "HA_FL", "49", "DOTS", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06205", 'a', "Wirtschaftsweg", "HA_FL", "51", "DOTS", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06206", 'l', "Stellplatzreihe", "MARK10", "3", "CONTINUOUS", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"06207", 'l', "Straßenbahngleis", "MARKI2", "8", "CONTINUOUS", "§ 9 Abs. 1 Nr. 11 BauGB"},
    {"07000", 'g', "Flächen für Versorgungsanlagen", "", "", "", "§ 9 Abs. 1 Nr. 12 BauGB"},
    {"07100", 'g', "Versorgung und Entsorgung", "", "", "", "§ 9 Abs. 1 Nr. 12 und 14 BauGB"},
    {"07101", 'a', "Flächen für Versorgungsanlagen", "FL_FL", "51", "", "§ 9 Abs. 1 Nr. 12 BauGB"},
    {"07102", 'p', "Elektrizität", "", "7", "VS_ELEKTRO", "§ 9 Abs. 1 Nr. 12 BauGB"},
    {"07103", 'p', "Gas", "", "7", "VS_GAS", "§ 9 Abs. 1 Nr. 12 BauGB"},
    {"07104", 'p', "Fernwärme", "", "7", "VS_WAERME", "§ 9 Abs. 1 Nr. 12 BauGB"},
    {"07105", 'p', "Wasser", "", "7", "VS_WASSER", "§ 9 Abs. 1 Nr. 12 BauGB"},
    {"07106", 'p', "Abwasser", "", "7", "VS_ABWASSER", "§ 9 Abs. 1 Nr. 14 BauGB"},
    {"07107", 'p', "Abfall", "", "7", "VS_ABFALL", "§ 9 Abs. 1 Nr. 14 BauGB"},
    {"07108", 'p', "Regenrückhaltebecken", "", "7", "VS_RRB", "§ 9 Abs. 1 Nr. 14 BauGB"},
    {"08000", 'g', "Hauptversorgungs- und Hauptabwasserleitungen", "", "", "", "§ 9 Abs. 1 Nr. 13 BauGB"},
    {"08100", 'g', "Leitungen", "", "", "", "§ 9 Abs. 1 Nr. 13 BauGB"},
    {"08101", 'l', "Oberirdische Leitung", "MARKI", "6", "DASHDOT", "§ 9 Abs. 1 Nr. 13 BauGB"},
    {"08102", 'l', "Unterirdische Leitung", "MARKI", "6", "HIDDEN", "§ 9 Abs. 1 Nr. 13 BauGB"},
    {"08103", 'l', "Hochspannungsfreileitung mit Schutzstreifen", "MARKI9", "6", "DASHDOT", "§ 9 Abs. 1 Nr. 13 BauGB"},
    {"08104", 'l', "Ferngasleitung", "MARKI", "6", "GAS_LINE", "§ 9 Abs. 1 Nr. 13 BauGB"},
    {"09000", 'g', "Grünflächen", "", "", "", "§ 9 Abs. 1 Nr. 15 BauGB"},
    {"09100", 'g', "Öffentliche und private Grünflächen", "", "", "", "§ 9 Abs. 1 Nr. 15 BauGB"},
    {"09101", 'a', "Öffentliche Grünfläche", "HA_FL", "3", "GRASS", "§ 9 Abs. 1 Nr. 15 BauGB"},
    {"09102", 'a', "Private Grünfläche", "HA_FL", "92", "GRASS", "§ 9 Abs. 1 Nr. 15 BauGB"},
    {"09103", 'a', "Parkanlage", "HF_FL", "94", "GRASS", "§ 9 Abs. 1 Nr. 15 BauGB"},
    {"09104", 'a', "Dauerkleingärten", "HF_FL", "96", "GRASS", "§ 9 Abs. 1 Nr. 15 BauGB"},
    {"09105", 'a', "Sportplatz", "HF_FL", "98", "GRASS", "§ 9 Abs. 1 Nr. 15 BauGB"},
    {"09106", 'a', "Spielplatz", "HF_FL", "100", "GRASS", "§ 9 Abs. 1 Nr. 15 BauGB"},
    {"09107", 'a', "Zeltplatz", "HF_FL", "102", "GRASS", "§ 9 Abs. 1 Nr. 15 BauGB"},
    {"09108", 'a', "Badeplatz, Freibad", "HF_FL", "104", "GRASS", "§ 9 Abs. 1 Nr. 15 BauGB"},
    {"09109", 'a', "Friedhof", "HF_FL", "106", "CROSS", "§ 9 Abs. 1 Nr. 15 BauGB"},
    {"10000", 'g', "Wasserflächen", "", "", "", "§ 9 Abs. 1 Nr. 16 BauGB"},
    {"10100", 'g', "Wasserflächen und Wasserwirtschaft", "", "", "", "§ 9 Abs. 1 Nr. 16 BauGB"},
    {"10101", 'a', "Wasserflächen", "FL_FL", "150", "", "§ 9 Abs. 1 Nr. 16 BauGB"},
    {"10102", 'a', "Flächen für die Wasserwirtschaft", "HA_FL", "152", "ANSI36", "§ 9 Abs. 1 Nr. 16 BauGB"},
    {"10103", 'a', "Überschwemmungsgebiet", "US_US", "154", "", "§ 9 Abs. 6a BauGB"},
    {"10104", 'l', "Uferlinie", "MARKI", "150", "CONTINUOUS", "§ 9 Abs. 1 Nr. 16 BauGB"},
    {"11000", 'g', "Flächen für Aufschüttungen und Abgrabungen", "", "", "", "§ 9 Abs. 1 Nr. 17 BauGB"},
    {"11100", 'g', "Aufschüttungen, Abgrabungen, Bodenschätze", "", "", "", "§ 9 Abs. 1 Nr. 17 BauGB"},
    {"11101", 'a', "Aufschüttungen", "RS_RS", "33", "", "§ 9 Abs. 1 Nr. 17 BauGB"},
    {"11102", 'a', "Abgrabungen", "RS_RS", "35", "", "§ 9 Abs. 1 Nr. 17 BauGB"},
    {"11103", 'a', "Gewinnung von Bodenschätzen", "RS_RS", "37", "", "§ 9 Abs. 1 Nr. 17 BauGB"},
    {"12000", 'g', "Flächen für die Landwirtschaft und Wald", "", "", "", "§ 9 Abs. 1 Nr. 18 BauGB"},
    {"12100", 'g', "Landwirtschaft und Wald", "", "", "", "§ 9 Abs. 1 Nr. 18 BauGB"},
    {"12101", 'a', "Flächen für die Landwirtschaft", "HA_FL", "52", "ANSI35", "§ 9 Abs. 1 Nr. 18a BauGB"},
    {"12102", 'a', "Flächen für Wald", "HA_FL", "84", "TREES", "§ 9 Abs. 1 Nr. 18b BauGB"},
    {"12103", 'a', "Streuobstwiese", "HF_FL", "86", "TREES", "§ 9 Abs. 1 Nr. 18a BauGB"},
    {"13000", 'g', "Natur und Landschaft", "", "", "", "§ 9 Abs. 1 Nr. 20 und 25 BauGB"},
    {"13100", 'g', "Maßnahmen zum Schutz von Boden, Natur und Landschaft", "", "", "", "§ 9 Abs. 1 Nr. 20 BauGB"},
    {"13101", 'a', "Umgrenzung von Flächen für Maßnahmen", "PO_PO", "94", "", "§ 9 Abs. 1 Nr. 20 BauGB"},
    {"13102", 'a', "Ausgleichsfläche", "PO_PO", "96", "", "§ 1a Abs. 3 BauGB"},
    {"13103", 'a', "Biotop", "BS_BS", "98", "", "§ 9 Abs. 1 Nr. 20 BauGB"},
    {"13200", 'g', "Anpflanzen und Erhalten", "", "", "", "§ 9 Abs. 1 Nr. 25 BauGB"},
    {"13201", 'a', "Flächen zum Anpflanzen von Bäumen und Sträuchern", "PS_PS", "82", "", "§ 9 Abs. 1 Nr. 25a BauGB"},
    {"13202", 'a', "Flächen mit Bindungen für Bepflanzungen", "PS_PS", "84", "", "§ 9 Abs. 1 Nr. 25b BauGB"},
    {"13203", 'l', "Anzupflanzende Hecke", "MARKI6", "3", "CONTINUOUS", "§ 9 Abs. 1 Nr. 25a BauGB"},
    {"13204", 'l', "Zu erhaltende Hecke", "MARKI6", "3", "DASHED", "§ 9 Abs. 1 Nr. 25b BauGB"},
    {"14000", 'g', "Stadterhaltung und Denkmalschutz", "", "", "", "§ 9 Abs. 6 BauGB"},
    {"14100", 'g', "Erhaltung und Denkmalschutz", "", "", "", "§ 172 BauGB"},
    {"14101", 'a', "Erhaltungsbereich", "UM_UM", "1", "", "§ 172 Abs. 1 BauGB"},
    {"14102", 'a', "Gesamtanlage, die dem Denkmalschutz unterliegt", "UM_UM", "1", "", "§ 9 Abs. 6 BauGB"},
    {"14103", 'p', "Einzelanlage, die dem Denkmalschutz unterliegt", "", "7", "DENKMAL", "§ 9 Abs. 6 BauGB"},
    {"15000", 'g', "Sonstige Planzeichen", "", "", "", "§ 9 BauGB"},
    {"15100", 'g', "Abgrenzungen", "", "", "", "§ 9 Abs. 7 BauGB"},
    {"15101", 'l', "Grenze des räumlichen Geltungsbereichs", "MARKI", "1", "BORDER", "§ 9 Abs. 7 BauGB"},
    {"15102", 'l', "Abgrenzung unterschiedlicher Nutzung", "MARKI", "7", "DOT", "§ 1 Abs. 4 BauNVO"},
    {"15103", 'l', "Abgrenzung unterschiedlicher Maße der Nutzung", "MARKI", "7", "DOT", "§ 16 Abs. 5 BauNVO"},
    {"15200", 'g', "Umgrenzungen", "", "", "", "§ 9 Abs. 1 BauGB"},
    {"15201", 'a', "Flächen für Stellplätze", "KO_UM", "7", "", "§ 9 Abs. 1 Nr. 4 BauGB"},
    {"15202", 'a', "Flächen für Garagen", "KO_UM", "7", "", "§ 9 Abs. 1 Nr. 4 BauGB"},
    {"15203", 'a', "Flächen für Gemeinschaftsanlagen", "KO_UM", "7", "", "§ 9 Abs. 1 Nr. 22 BauGB"},
    {"15204", 'a', "Mit Geh-, Fahr- und Leitungsrechten zu belastende Flächen", "HA_HA", "7", "ANSI31", "§ 9 Abs. 1 Nr. 21 BauGB"},
    {"15205", 'a', "Flächen für Vorkehrungen zum Schutz vor schädlichen Umwelteinwirkungen", "RS_RS", "7", "", "§ 9 Abs. 1 Nr. 24 BauGB"},
    {"15206", 'l', "Lärmschutzwand", "MARKI2", "7", "CONTINUOUS", "§ 9 Abs. 1 Nr. 24 BauGB"},
    {"15207", 'p', "Nutzungsschablone", "", "7", "SCHABLONE", "§ 9 BauGB"},
    {"20000", 'g', "Eigene Planzeichen", "", "", "", ""},
    {"20001", 'p', "Nordpfeil", "", "7", "NORDPFEIL", ""},
    {"20002", 'p', "Maßstabsleiste", "", "7", "MASSSTAB", ""},
    {"30000", 'g', "Gebäude", "", "", "", ""},
    {"30001", 'a', "Vorhandene Hauptgebäude", "FL_FL", "8", "", ""},
    {"30002", 'a', "Vorhandene Nebengebäude", "HA_FL", "9", "ANSI31", ""},
    {"30003", 'a', "Geplante Gebäude", "UM_UM", "1", "", ""},
    {"40000", 'g', "Bäume und Sträucher", "", "", "", "§ 9 Abs. 1 Nr. 25 BauGB"},
    {"40001", 'p', "Anzupflanzender Baum", "", "3", "BAUM_NEU", "§ 9 Abs. 1 Nr. 25a BauGB"},
    {"40002", 'p', "Zu erhaltender Baum", "", "3", "BAUM_ERH", "§ 9 Abs. 1 Nr. 25b BauGB"},
    {"40003", 'p', "Zu fällender Baum", "", "1", "BAUM_WEG", ""},
    {"40004", 'p', "Laubbaum, Bestand", "", "3", "LAUBBAUM", ""},
    {"40005", 'p', "Nadelbaum, Bestand", "", "3", "NADELBAUM", ""},
    {"40006", 'p', "Obstbaum", "", "3", "OBSTBAUM", ""},
    {"40007", 'p', "Anzupflanzender Strauch", "", "3", "STRAUCH", "§ 9 Abs. 1 Nr. 25a BauGB"},
    {"40008", 'l', "Baumreihe, anzupflanzen", "MARKI3", "3", "CONTINUOUS", "§ 9 Abs. 1 Nr. 25a BauGB"},
    {"41000", 'g', "Ruhender Verkehr", "", "", "", "§ 9 Abs. 1 Nr. 4 BauGB"},
    {"41001", 'p', "Stellplatz", "", "5", "STELLPLATZ", "§ 9 Abs. 1 Nr. 4 BauGB"},
    {"41002", 'p', "Garage", "", "5", "GARAGE", "§ 9 Abs. 1 Nr. 4 BauGB"},
    {"41003", 'p', "Carport", "", "5", "CARPORT", "§ 9 Abs. 1 Nr. 4 BauGB"},
    {"41004", 'p', "Tiefgarage, Zufahrt", "", "5", "TG_ZUFAHRT", "§ 9 Abs. 1 Nr. 4 BauGB"},
    {"41005", 'p', "Bushaltestelle", "", "5", "BUSHALT", ""},
    {"41006", 'p', "Fahrradabstellanlage", "", "5", "FAHRRAD", ""},
    {"42000", 'g', "Beleuchtung", "", "", "", ""},
    {"42001", 'p', "Straßenleuchte", "", "2", "LEUCHTE", ""},
    {"42002", 'p', "Mastleuchte, doppelseitig", "", "2", "LEUCHTE2", ""},
    {"42003", 'p', "Pollerleuchte", "", "2", "POLLER", ""},
    {"43000", 'g', "Stadtmöblierung", "", "", "", ""},
    {"43001", 'p', "Sitzbank", "", "5", "BANK", ""},
    {"43002", 'p', "Abfallbehälter", "", "5", "ABFALL", ""},
    {"43003", 'p', "Brunnen", "", "5", "BRUNNEN", ""},
    {"43004", 'p', "Spielgerät", "", "5", "SPIELGERAET", ""},
    {"44000", 'g', "Maßstabsfiguren", "", "", "", ""},
    {"44001", 'p', "Person, stehend", "", "6", "PERSON1", ""},
    {"44002", 'p', "Person mit Kinderwagen", "", "6", "PERSON2", ""},
    {"44003", 'p', "Person im Rollstuhl", "", "6", "PERSON3", ""},
    {"45000", 'g', "Schleppkurven", "", "", "", "RASt 06"},
    {"45001", 'p', "Schleppkurve Pkw", "", "250", "SK_PKW", "RASt 06"},
    {"45002", 'p', "Schleppkurve Lastzug", "", "250", "SK_LZ", "RASt 06"},
    {"45003", 'p', "Schleppkurve dreiachsiges Müllfahrzeug", "", "250", "SK_MUELL", "RASt 06"},
    {"45004", 'p', "Schleppkurve Gelenkbus", "", "250", "SK_BUS", "RASt 06"},
    {"46000", 'g', "Wendeanlagen", "", "", "", "RASt 06"},
    {"46001", 'p', "Wendehammer für Pkw", "", "2", "WH_PKW", "RASt 06"},
    {"46002", 'p', "Wendekreis für Lastzüge", "", "2", "WK_LZ", "RASt 06"},
    {"46003", 'p', "Wendeschleife", "", "2", "WSCHLEIFE", "RASt 06"},
    {"47000", 'g', "Benutzerdefinierte Planzeichen", "", "", "", ""},
    {"47001", 'p', "Hinweis", "", "7", "HINWEIS", ""},
    {"47002", 'p', "Nachrichtliche Übernahme", "", "7", "NACHRICHT", "§ 9 Abs. 6 BauGB"},
};

// The record of one object, its layers and its representation.
bool putObject(maker::MYSERVER &table, const DemoObject &object)
{
    // A failed append returns false before any field is touched; the caller then prints the
    // table's STATUS text.
    if (!table.APPEND())
        return false;
    // The defaults come before every FIELDPUT below, so the values put afterwards are the ones
    // that stay in the record.
    catalog::SETDEFAULTS(table);
    const QString code = QString::fromLatin1(object.code);
    // QString::arg with field width 3 pads on the left with spaces, giving the same
    // three-character form as the literal "  7" used for HPCOLOR below.
    const QString colour = QStringLiteral("%1").arg(QString::fromLatin1(object.colour), 3);
    const QString detail = QString::fromLatin1(object.detail);
    table.FIELDPUT(QStringLiteral("CODE_NR"), code);
    table.FIELDPUT(QStringLiteral("TYPUS"), QString::fromUtf8(object.designation));
    table.FIELDPUT(QStringLiteral("RECHT"), QString::fromUtf8(object.law));
    // A group row carries only its code, designation and law. It gets no FLAECHE, mode, layers or
    // representation.
    if (object.kind == 'g')
        return table.COMMIT();
    // Example: 'a' maps to 1, 'l' to 2 and 'p' to 3. The branches below test this number, not the
    // letter.
    const int kind = object.kind == 'a' ? 1 : object.kind == 'l' ? 2 : 3;
    table.FIELDPUT(QStringLiteral("FLAECHE"), kind);
    const QString mode = QString::fromLatin1(object.mode);
    // Points always get "PUNKT", whatever their mode string holds. Areas and lines keep their own
    // mode, such as "HA_FL" or "MARKI".
    table.FIELDPUT(QStringLiteral("MODE"), kind == 3 ? QStringLiteral("PUNKT") : mode);
    // The same four layer sets G, S, F and N are filled for every area, line and point. Each set
    // gets a name made from its lowercased letter and the code, the padded colour, and the same
    // two fixed values. Example: code 03201 in set S gives L_S_NAM = "bs-03201".
    for (const char *set : {"G", "S", "F", "N"}) {
        const QString letter = QString::fromLatin1(set);
        table.FIELDPUT(QStringLiteral("L_%1_NAM").arg(letter), QStringLiteral("b%1-%2").arg(letter.toLower(), code));
        table.FIELDPUT(QStringLiteral("L_%1_FAR").arg(letter), colour);
        table.FIELDPUT(QStringLiteral("L_%1_LSTARK").arg(letter), -1);
        table.FIELDPUT(QStringLiteral("L_%1_PLOT").arg(letter), 1);
    }
    if (kind == 1) {
        // Only hatched modes get pattern fields. Example: "Allgemeine Wohngebiete" (mode HA_FL,
        // detail ANSI31, colour 11) gets HPNAME and HPNAME_F = "ANSI31,_O", HPCOLOR = "  7" and
        // HPCOLOR_F = " 11". A plain fill such as FL_FL skips this block and keeps the defaults.
        if (mode.contains(QLatin1String("HA")) || mode.contains(QLatin1String("HF"))) {
            table.FIELDPUT(QStringLiteral("HPNAME"), detail + QStringLiteral(",_O"));
            table.FIELDPUT(QStringLiteral("HPNAME_F"), detail + QStringLiteral(",_O"));
            table.FIELDPUT(QStringLiteral("HPCOLOR"), QStringLiteral("  7"));
            table.FIELDPUT(QStringLiteral("HPCOLOR_F"), colour);
        }
        // These two values are set for every area, hatched or not.
        table.FIELDPUT(QStringLiteral("INSEL_KENN"), QStringLiteral("1"));
        table.FIELDPUT(QStringLiteral("WERT1"), 1);
    } else if (kind == 2) {
        // Each of the four sets gets the same line type, lowercased: "BAULINIE" becomes "baulinie"
        // and "CONTINUOUS" becomes "continuous".
        for (const char *set : {"G", "S", "F", "N"})
            table.FIELDPUT(QStringLiteral("L_%1_LTP").arg(QString::fromLatin1(set)), detail.toLower());
    } else {
        // Points name their symbol block as written, for example "NORDPFEIL", together with fixed
        // values for MITDLG and M_SCAL.
        table.FIELDPUT(QStringLiteral("SYMB"), detail);
        table.FIELDPUT(QStringLiteral("MITDLG"), QStringLiteral("0"));
        table.FIELDPUT(QStringLiteral("M_SCAL"), QStringLiteral("1"));
    }
    // The commit's result is the row's result. A false here stops addDemoCatalogue's loop at this
    // object.
    return table.COMMIT();
}

} // namespace

// Steps, in the order they must run: give up early if BRNT.DBF exists, take the next profile
// number, fill and close the master table, copy it to the profile's table, then register the
// profile. Each failure returns false without undoing the steps already taken.
bool addDemoCatalogue(const QString &dbk, maker::dbAutoInc &counters)
{
    // An existing master table counts as success, and the counter and the profile table are left
    // untouched. The check looks only at BRNT.DBF, not at the profile's copy.
    if (QFile::exists(dbk + QStringLiteral("BRNT.DBF")))
        return true;
    // The number comes from the counter "OBJPROF" before any table is written. A negative value is
    // the failure signal.
    const qint64 number = counters.NEWID(QStringLiteral("OBJPROF"));
    if (number < 0)
        return false;
    // The number is padded to at least four digits with zeros, so 1 gives "BRNT0001" and 12 gives
    // "BRNT0012". Numbers of five digits or more are written in full.
    const QString profileTable = QStringLiteral("BRNT%1").arg(number, 4, 10, QChar(u'0'));
    {
        // The master lives in this inner scope so that it is closed and destroyed before the
        // profile table is opened below.
        maker::dbFestsetz master(dbk + QStringLiteral("BRNT.DBF"), false);
        // If the table cannot be used, its STATUS text goes to standard error and the function
        // gives up before writing any row.
        if (!master.USED()) {
            std::fprintf(stderr, "%s\n", qPrintable(master.STATUS()));
            return false;
        }
        // TURBOEIN and TURBOAUS surround the bulk writing of all rows. A failing row returns from
        // inside the loop without reaching TURBOAUS.
        master.TURBOEIN();
        // Rows are written one by one in array order. The first failing row ends the whole
        // function, and rows committed before it stay in BRNT.DBF.
        for (const DemoObject &object : demoObjects) {
            if (!putObject(master, object)) {
                std::fprintf(stderr, "%s\n", qPrintable(master.STATUS()));
                return false;
            }
        }
        master.TURBOAUS();
        // The copy is taken only after every row is committed and TURBOAUS has run, so the profile
        // table gets the complete set. Because of the short-circuit, CLOSE is skipped when the
        // copy fails.
        if (!master.COPYTO(dbk + profileTable + QStringLiteral(".DBF")) || !master.CLOSE())
            return false;
    }
    // The profile "Standard" works on its own copy; the master stays as delivered.
    maker::dbObjProf profiles;
    // Both opening and appending must succeed before any profile field is written.
    if (!profiles.USED() || !profiles.APPEND())
        return false;
    // NR is the same number that named the copied table, which ties this profile row to BRNTnnnn.
    // It is passed as a double.
    profiles.FIELDPUT(QStringLiteral("NR"), double(number));
    profiles.FIELDPUT(QStringLiteral("PNAME"), QStringLiteral("Standard"));
    profiles.FIELDPUT(QStringLiteral("INFO"), QStringLiteral("Planzeichen des Bebauungsplans"));
    // DATEI gets only the table name, such as "BRNT0001", with no folder and no ".DBF".
    profiles.FIELDPUT(QStringLiteral("DATEI"), profileTable);
    // The message is printed before the commit, so it appears even if the commit or the close
    // below fails.
    std::fprintf(stderr, "angelegt: Objektkatalog BRNT mit %d Objekten, Profil Standard\n", int(std::size(demoObjects)));
    // COMMIT runs first, and CLOSE runs only if the commit succeeded.
    return profiles.COMMIT() && profiles.CLOSE();
}
