/*
 * Tests the data-window base class through a probe window built in two layers: the form class
 * creates a group box holding a line edit, a check box and a list view under fixed object names
 * and then binds them, and the behaviour subclass adds a command callable by name and records
 * list-column clicks. The tests check that the controls are disabled and enabled as one set, that
 * a window with no controls counts as all disabled, that the form and browse views switch, that a
 * header click reaches the override, and that a modal show returns once the window ends itself.
 */
#include "maker/ui/mylistview.h"
#include "maker/ui/windowsupport.h"
#include "support/widgetapp.h"
#include "ui/mydatawindow.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class DataWindow : public ::testing::Test
{
protected:
    // Created once per suite, before any window is built, since Qt widgets cannot be constructed
    // without a widget application.
    static void SetUpTestSuite() { testsupport::ensureWidgetApplication(); }
};

// The pattern of the program's windows: a form class builds the controls under their
// names, a behaviour subclass adds what the window does.
class WDTAPROBE_KF : public ui::MYDATAWINDOW
{
    Q_OBJECT

public:
    WDTAPROBE_KF()
    {
        // Every control is parented to the form view, so it is hidden with the form when the
        // window switches to the browse view.
        auto *layout = new QVBoxLayout(formView());
        auto *group = new QGroupBox(QStringLiteral("Projekt"), formView());
        group->setObjectName(QStringLiteral("GB_PROJEKT"));
        auto *groupLayout = new QVBoxLayout(group);
        auto *name = new QLineEdit(group);
        name->setObjectName(QStringLiteral("P_NAME"));
        groupLayout->addWidget(name);
        auto *done = new QCheckBox(QStringLiteral("Abgeschlossen"), formView());
        done->setObjectName(QStringLiteral("ERLEDIGT"));
        auto *list = new maker::MYLISTVIEW(formView());
        list->setObjectName(QStringLiteral("LVDATEIEN"));
        list->ADDCOLUMN(QStringLiteral("P_NAME"), QStringLiteral("Name"));
        list->ADDCOLUMN(QStringLiteral("Datum"), QStringLiteral("Datum"));
        layout->addWidget(group);
        layout->addWidget(done);
        layout->addWidget(list);
        // Called last, once every control exists and carries its object name.
        bindControls();
    }
};

class WDTAPROBE : public WDTAPROBE_KF
{
    Q_OBJECT

public:
    // Q_INVOKABLE registers the method with Qt's meta-object system, so it can be invoked from its
    // name string alone, as bindCommand does below.
    Q_INVOKABLE void ABSCHLIESSEN() { findChild<QCheckBox *>(QStringLiteral("ERLEDIGT"))->setChecked(true); }
    QStringList clicks;

protected:
    // Records each click as "objectName:column", so the test can see both which list and which
    // column reached the override.
    void LISTVIEWCOLUMNCLICK(maker::MYLISTVIEW *list, const QString &column) override
    {
        clicks << list->objectName() + ":" + column;
    }
};

} // namespace

TEST_F(DataWindow, ControlsAreSwitchedOffAndOnTogether)
{
    WDTAPROBE window;
    const QList<QWidget *> controls = window.childControls();
    // The group box counts as a control of its own, next to the line edit inside it.
    ASSERT_EQ(controls.size(), 4);   // group box, line edit, check box, list view
    EXPECT_FALSE(window.ALLCONTROLSDISABLED());

    auto *name = window.findChild<QLineEdit *>("P_NAME");
    // One control switched off by hand is not enough for ALLCONTROLSDISABLED; only DISABLECONTROLS
    // makes all four disabled.
    name->setEnabled(false);
    EXPECT_FALSE(window.ALLCONTROLSDISABLED());
    window.DISABLECONTROLS();
    EXPECT_TRUE(window.ALLCONTROLSDISABLED());
    for (QWidget *control : controls)
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();

    window.ENABLECONTROLS();
    for (QWidget *control : controls)
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
}

TEST_F(DataWindow, WindowWithoutControlsCountsAsAllDisabled)
{
    // With no controls at all the check is vacuously true.
    ui::MYDATAWINDOW window;
    EXPECT_TRUE(window.childControls().isEmpty());
    EXPECT_TRUE(window.ALLCONTROLSDISABLED());
}

TEST_F(DataWindow, BehaviourMethodsAreReachedByName)
{
    WDTAPROBE window;
    QAction item;
    maker::bindCommand(item, window, "ABSCHLIESSEN");
    item.trigger();
    EXPECT_TRUE(window.findChild<QCheckBox *>("ERLEDIGT")->isChecked());
}

TEST_F(DataWindow, ViewsSwitchAndListColumnClicksAreDelivered)
{
    WDTAPROBE window;
    window.resize(500, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.currentView(), maker::MYDATAWINDOW::View::Form);
    EXPECT_TRUE(window.formView()->isVisible());
    window.VIEWTABLE();
    EXPECT_EQ(window.currentView(), maker::MYDATAWINDOW::View::Browse);
    EXPECT_TRUE(window.browseView()->isVisible());
    EXPECT_FALSE(window.formView()->isVisible());
    window.VIEWFORM();
    EXPECT_TRUE(window.formView()->isVisible());

    auto *list = window.findChild<maker::MYLISTVIEW *>("LVDATEIEN");
    QHeaderView *header = list->header();
    // Clicks 5 pixels into section 1, the second column "Datum", halfway down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    EXPECT_EQ(window.SYMLVCLICKED(), "Datum");
    EXPECT_EQ(window.clicks, QStringList{"LVDATEIEN:Datum"});
}

TEST_F(DataWindow, ModalWindowReturnsWhenClosed)
{
    WDTAPROBE window;
    // A zero timer fires only once SHOWMODAL's event loop is running, so the checks see the window
    // while it is shown modally.
    QTimer::singleShot(0, &window, [&window] {
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
        window.ENDWINDOW();
    });
    // Closes the window after 5 seconds, so a failing ENDWINDOW cannot hang the test; if the guard
    // is still active afterwards, the window was ended by ENDWINDOW.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &window, &QWidget::close);
    guard.start(5000);
    window.SHOWMODAL();
    EXPECT_TRUE(guard.isActive());   // closed by ENDWINDOW, not by the guard
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
}

#include "datawindow_test.moc"
