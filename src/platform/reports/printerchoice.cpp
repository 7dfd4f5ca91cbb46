#include "platform/reports/printerchoice.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

namespace platform::reports {

namespace {

QString &storedChoice()
{
    static QString name;
    return name;
}

} // namespace

const QString &chosenPrinter() { return storedChoice(); }
void setChosenPrinter(const QString &name) { storedChoice() = name; }

QString printerToStartOn(const QStringList &availablePrinters)
{
    return availablePrinters.contains(chosenPrinter()) ? chosenPrinter() : QString();
}

void startOnChosenPrinter(QPrinter &printer)
{
    // An empty name would switch the printer to PDF output, so the default stays untouched.
    const QString name = printerToStartOn(QPrinterInfo::availablePrinterNames());
    if (!name.isEmpty())
        printer.setPrinterName(name);
}

bool printerSetup(QWidget *owner)
{
    QPrinter printer(QPrinter::HighResolution);
    startOnChosenPrinter(printer);
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(QStringLiteral("Druckereinrichtung"));
    // A set-up chooses the printer; page ranges, the selection and a file belong to a print.
    dialog.setOptions({});
    // The dialog labels its OK button for printing, which the set-up does not do.
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    setChosenPrinter(printer.printerName());
    return true;
}

} // namespace platform::reports
