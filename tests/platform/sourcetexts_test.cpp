// Every text of the program is written in its sources as UTF-8; a file in another encoding,
// or text that went through a wrong conversion once, would reach the users garbled. (Report
// templates are data files in Windows-1252 and not sources.)

#include "support/mojibake.h"

#include <QDirIterator>
#include <QFile>
#include <QStringDecoder>

#include <gtest/gtest.h>

TEST(SourceTexts, AreUtf8WithoutGarbledUmlauts)
{
    int files = 0;
    for (const char *folder : {"src", "tools", "tests"}) {
        QDirIterator it(QStringLiteral(SOURCE_DIR "/") + QLatin1String(folder),
                        {"*.cpp", "*.h", "*.py", "*.txt"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8(file.readAll());
            EXPECT_FALSE(utf8.hasError()) << path.toStdString() << " is not UTF-8";
            EXPECT_EQ(testsupport::mojibakeIn(text), "") << path.toStdString();
            ++files;
        }
    }
    EXPECT_GT(files, 100);
}
