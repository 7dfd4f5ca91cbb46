#include "support/widgetapp.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

namespace {

std::unique_ptr<QApplication> g_app;

// Destroys the application after the last test, before the program's static objects go:
// a QApplication that outlives them crashes on exit.
class WidgetApplicationEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { g_app.reset(); }
};

[[maybe_unused]] const auto *const g_environment =
    ::testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);

} // namespace

void ensureWidgetApplication()
{
    static int argc = 1;
    static char name[] = "widget-tests";
    static char *argv[] = {name, nullptr};
    if (!g_app)
        g_app = std::make_unique<QApplication>(argc, argv);
}

} // namespace testsupport
