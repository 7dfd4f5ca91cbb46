// Where a copy of the program orders its start, judged by what it finds in the user's data
// folder.

#include "platform/automation/claimorder.h"
#include "platform/automation/progid.h"
#include "support/scopedenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using platform::automation::ClaimOrder;
using testsupport::ScopedEnv;

namespace {

const QString kProgId = QStringLiteral("StartOrder.Application");
const QString kNoRuntimeFolder =
    QStringLiteral("Es gibt keinen Laufzeitordner (XDG_RUNTIME_DIR ist leer oder kein absoluter Pfad).");

struct FolderCase
{
    const char *name;
    mode_t mode;
    bool anotherUsers;
    bool withRuntimeFolder;
    const char *problem; // why the folder does not serve; nullptr when it does
};

void PrintTo(const FolderCase &c, std::ostream *out)
{
    *out << c.name;
}

class StartOrderFolder : public ::testing::TestWithParam<FolderCase>
{
};

} // namespace

// The folder "brelvane-automation" serves only when it is the user's and no one else may write
// to it: otherwise another user could place the start file there first (or take it away)
// and turn the order off. Such a folder is left as it is, and the note for the log says why.
TEST_P(StartOrderFolder, ServesOnlyWhenTheUsersAlone)
{
    const FolderCase &c = GetParam();
    if (c.anotherUsers && ::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser";
    QTemporaryDir data;
    QTemporaryDir runtime;
    const QString folder = data.filePath("brelvane-automation");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QByteArray encoded = QFile::encodeName(folder);
    ASSERT_EQ(::chmod(encoded.constData(), c.mode), 0);
    if (c.anotherUsers) {
        ASSERT_EQ(::chown(encoded.constData(), 65534, 65534), 0);
    }
    ScopedEnv dataHome("XDG_DATA_HOME", data.path().toUtf8());
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.withRuntimeFolder ? std::optional(runtime.path().toUtf8()) : std::nullopt);

    const QString name = platform::automation::busNameForProgId(kProgId) + ".start";
    const QString start = folder + "/" + name;
    ClaimOrder order(kProgId, ClaimOrder::Starter::User, [](const QStringList &) { return false; },
                     std::chrono::milliseconds(500));

    QString expected;
    if (!c.problem)
        expected = "Programmstarts werden über " + start + " geordnet: " + kNoRuntimeFolder;
    else if (c.withRuntimeFolder)
        expected = "Programmstarts werden nur über " + QFileInfo(runtime.path()).canonicalFilePath() + "/" + name
                   + " geordnet: " + folder + " " + c.problem + ".";
    else
        expected = "Programmstarts werden nicht geordnet: " + kNoRuntimeFolder + " " + folder + " " + c.problem + ".";
    EXPECT_EQ(order.note().toStdString(), expected.toStdString());
    EXPECT_EQ(QFileInfo::exists(start), !c.problem);
    struct stat status{};
    ASSERT_EQ(::stat(encoded.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    , StartOrderFolder,
    ::testing::Values(FolderCase{"TheUsersAlone", 0700, false, false, nullptr},
                      FolderCase{"WritableByAll", 0777, false, false, "darf auch von anderen Benutzern beschrieben werden"},
                      FolderCase{"WritableByTheGroup", 0770, false, false,
                                 "darf auch von anderen Benutzern beschrieben werden"},
                      FolderCase{"WritableByAllBesideARuntimeFolder", 0777, false, true,
                                 "darf auch von anderen Benutzern beschrieben werden"},
                      FolderCase{"AnotherUsers", 0700, true, false, "gehört einem anderen Benutzer"}),
    [](const ::testing::TestParamInfo<FolderCase> &c) { return std::string(c.param.name); });
