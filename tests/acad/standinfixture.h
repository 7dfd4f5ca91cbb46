#pragma once

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"

#include "platform/recordingmessageservice.h"
#include "support/cadstandin.h"
#include "support/tempinstallation.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>

// A test against tools/cad-standin: private hives, recorded message boxes, a fresh AutoCAD
// connection state, and the stand-in attached the way the start of AutoCAD leaves it.
class StandinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ensureCoreApplication();
        testsupport::usePrivateSessionBus();
        acad::globals() = acad::AcadGlobals{};
    }
    void TearDown() override { acad::globals() = acad::AcadGlobals{}; }

    void attach(const QStringList &options = {})
    {
        m_cad = std::make_unique<testsupport::CadStandin>(options);
        acad::globals().goAcad = m_cad->application();
        acad::globals().gcAcadVersion = acad::ACADGETVARIABLE("ACADVER").text();
    }

    static QStringList argsOf(const QJsonObject &entry)
    {
        QStringList args;
        for (const QJsonValue &arg : entry.value("args").toArray())
            args.append(arg.toString());
        return args;
    }

    testsupport::TempInstallation m_installation;
    platform::RecordingMessageService m_messages;
    std::unique_ptr<testsupport::CadStandin> m_cad;
};
