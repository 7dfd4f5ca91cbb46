/*
 * Tests installGermanQtTranslations. Installed on the application, the translator makes Qt's
 * standard buttons and Qt's own file dialog show German texts. It returns the translator, or null
 * when Qt's German translations cannot be found. The caller removes and deletes it afterwards.
 */
#include "platform/ui/qttranslations.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Gathers the texts of all push buttons and labels at any depth below the dialog.
QStringList visibleTexts(const QWidget &dialog)
{
    QStringList texts;
    for (const auto *button : dialog.findChildren<QPushButton *>())
        texts << button->text();
    for (const auto *label : dialog.findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

TEST(QtTranslations, StandardDialogsSpeakGerman)
{
    testsupport::ensureWidgetApplication();
    QTranslator *translator = platform::installGermanQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "Qt's German translations are not installed";

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes
                             | QDialogButtonBox::No);
    const auto shown = [&buttons](QDialogButtonBox::StandardButton which) {
        // The mnemonic ampersands are removed, so the comparison does not depend on which letter
        // is the shortcut.
        return buttons.button(which)->text().remove(QLatin1Char('&')).toStdString();
    };
    EXPECT_EQ(shown(QDialogButtonBox::Cancel), "Abbrechen");
    EXPECT_EQ(shown(QDialogButtonBox::Yes), "Ja");
    EXPECT_EQ(shown(QDialogButtonBox::No), "Nein");

    // Qt's own file dialog, as the program shows it where the desktop offers none.
    QFileDialog files(nullptr, QStringLiteral("Datei wählen"));
    // A native dialog has no Qt child widgets, so only Qt's own dialog has texts to check.
    files.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList texts = visibleTexts(files);
    EXPECT_TRUE(texts.contains(QStringLiteral("Suchen in:"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Look in:")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Cancel")));

    // The translator is removed before it is deleted, so the application keeps no pointer to a
    // freed translator.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}
