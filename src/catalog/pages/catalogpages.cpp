/*
 * Builds the page of the catalogue window for a tab: each known tab name gets its own page class,
 * constructed on the window. The names are compared exactly, case included, and a name outside the
 * list gets a general CatalogPage that shows only the given caption.
 */
#include "catalog/pages/wdtaobjverwart.h"
#include "catalog/pages/wdtaobjverwdarstellung.h"
#include "catalog/pages/wdtaobjverwdarstellungbs.h"
#include "catalog/pages/wdtaobjverwdarstellunglin.h"
#include "catalog/pages/wdtaobjverwdarstrspoly.h"
#include "catalog/pages/wdtaobjverwinfo.h"
#include "catalog/pages/wdtaobjverwlayer.h"
#include "catalog/pages/wdtaobjverwrs.h"
#include "catalog/pages/wdtaobjverwschraff.h"
#include "catalog/pages/wdtaobjverwsymbole.h"
#include "catalog/pages/wdtaobjverwvp.h"

namespace catalog {

CatalogPage *makeCatalogPage(WDTAOBJVERW *window, const QString &tabName, const QString &caption)
{
    if (tabName == u"ART")
        return new pages::WDTAOBJVERWART(window);
    if (tabName == u"DARSTELLUNG")
        return new pages::WDTAOBJVERWDARSTELLUNG(window);
    if (tabName == u"DARSTELL_LIN")
        return new pages::WDTAOBJVERWDARSTELLUNGLIN(window);
    if (tabName == u"SBL")
        return new pages::WDTAOBJVERWSYMBOLE(window);
    if (tabName == u"SCHRAFFUR")
        return new pages::WDTAOBJVERWSCHRAFF(window);
    if (tabName == u"VP")
        return new pages::WDTAOBJVERWVP(window);
    if (tabName == u"BS")
        return new pages::WDTAOBJVERWDARSTELLUNGBS(window);
    if (tabName == u"RS")
        return new pages::WDTAOBJVERWRS(window);
    if (tabName == u"RSPOLY")
        return new pages::WDTAOBJVERWDARSTRSPOLY(window);
    if (tabName == u"LAYER")
        return new pages::WDTAOBJVERWLAYER(window);
    if (tabName == u"INFO")
        return new pages::WDTAOBJVERWINFO(window);
    // Reached for every other tab name, for example "art" in lower case, which matches none of the
    // tests above.
    return new CatalogPage(window, caption);
}

} // namespace catalog
