#pragma once

// A catalogue window over a fixture catalogue for the parameter pages' tests, and a way to
// answer the modal dialogs the pages open.

#include "catalog/wdtaobjverw.h"

#include "maker/catalogtables.h"
#include "platform/recordingmessageservice.h"
#include "platform/ui/acadcolorcontrol.h"
#include "support/cadstandin.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

class PageTest : public ::testing::Test
{
protected:
    struct Row
    {
        const char *code;
        int flaeche;
        const char *mode;
        std::map<QString, QVariant> fields = {};
    };

    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        testsupport::usePrivateSessionBus(); // the window asks the bus for its companion
        maker::setWorkDirectory(m_installation.dbk() + "/");
    }
    void TearDown() override
    {
        m_window.reset();
        maker::setWorkDirectory({});
    }

    void writeCatalogue(std::initializer_list<Row> rows)
    {
        catalog::dbObjVerw table;
        ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
        for (const Row &row : rows) {
            ASSERT_TRUE(table.APPEND());
            table.FIELDPUT("CODE_NR", row.code);
            table.FIELDPUT("TYPUS", QStringLiteral("Objekt ") + row.code);
            table.FIELDPUT("FLAECHE", row.flaeche);
            table.FIELDPUT("MODE", row.mode);
            for (const auto &[field, value] : row.fields)
                EXPECT_TRUE(table.FIELDPUT(field, value)) << field.toStdString();
            ASSERT_TRUE(table.COMMIT());
        }
        table.UNLOCK();
    }

    catalog::WDTAOBJVERW &open(const QString &page)
    {
        m_window = std::make_unique<catalog::WDTAOBJVERW>(nullptr, QString(), page, nullptr, m_dialogs);
        m_window->checkTimer()->stop(); // the tests run the check themselves
        return *m_window;
    }
    template <class Page>
    Page &page(int position)
    {
        auto *p = qobject_cast<Page *>(m_window->ATABS().at(position - 1));
        EXPECT_NE(p, nullptr);
        return *p;
    }
    template <class Control = QWidget>
    Control *control(catalog::CatalogPage &page, const QString &name)
    {
        auto *c = page.formView()->findChild<Control *>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    void go(const QString &code) { ASSERT_TRUE(m_window->selectItem(code)) << code.toStdString(); }
    QString field(const QString &name) { return m_window->table()->FIELDGET(name).toString(); }
    // A field as another program reads it from the file.
    QString stored(const QString &code, const QString &name)
    {
        maker::MYSERVER other("BRNT");
        other.SETORDER("CODE_NR");
        if (!other.SEEK(code, true))
            return "<none>";
        return other.FIELDGET(name).toString();
    }

    testsupport::TempInstallation m_installation;
    platform::RecordingMessageService m_boxes;
    // The dialogs the window opens with; a test scripts the ones its page asks before open().
    catalog::CatalogDialogs m_dialogs;
    std::unique_ptr<catalog::WDTAOBJVERW> m_window;
};

// Runs `act` on the next modal dialog as soon as it is shown.
inline void onNextDialog(std::function<void(QDialog *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

// Picks the colour index in the next colour chooser and confirms it.
inline void pickColourInNextChooser(int index)
{
    onNextDialog([index](QDialog *dialog) {
        auto *colors = dialog->findChild<platform::AcadColorControl *>("OCXACADCOLOR");
        QTest::mouseClick(colors, Qt::LeftButton, {}, colors->entryRect(index).center());
        dialog->findChild<QPushButton *>("PBOK")->click();
    });
}
