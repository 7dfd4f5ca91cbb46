// The files this layer keeps beside a table for its own bookkeeping (the record image, the new
// files of a pack or a creation) are never reached through a symbolic link in their place,
// whoever put it there: nothing the link names is opened, made or written. The table and its
// memo file themselves still follow a link (a table on a share).
#include "tempdir.h"
#include "xbase/errors.h"
#include "xbase/file.h"
#include "xbase/recordundo.h"
#include "xbase/workarea.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace xbase;

namespace {

constexpr OpenOptions kShared{Sharing::Shared, Access::ReadWrite};
constexpr OpenOptions kExclusive{Sharing::Exclusive, Access::ReadWrite};
constexpr int kTexts = 40; // of 250 bytes: every record lies across a page of the file

std::vector<Field> bigFields()
{
    std::vector<Field> fields{{"NUM", 'N', 6, 0}};
    for (int i = 1; i <= kTexts; ++i)
        fields.push_back({"T" + std::to_string(i), 'C', 250, 0});
    fields.push_back({"NOTE", 'M', 10, 0});
    return fields;
}

void fill(const std::filesystem::path &path, int records, char letter)
{
    WorkArea area(path, kExclusive);
    for (int n = 1; n <= records; ++n) {
        area.appendBlank();
        area.put("NUM", double(n));
        area.put("T1", std::string(250, letter));
        area.put("T40", std::string(250, letter));
        area.put("NOTE", "Notiz " + std::to_string(n));
    }
}

std::vector<double> numbers(const std::filesystem::path &path)
{
    WorkArea area(path, kShared);
    std::vector<double> found;
    for (area.goTop(); !area.eof(); area.skip(1))
        found.push_back(std::get<double>(area.get("NUM")));
    return found;
}

bool isLink(const std::filesystem::path &path)
{
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

// The names File::createBeside() takes next for `file` in this process.
std::vector<std::filesystem::path> nextBesideNames(const std::filesystem::path &file, int count)
{
    File probe = File::createBeside(file.parent_path() / "PROBE");
    const std::string name = probe.path().filename().string();
    const std::filesystem::path made = probe.path();
    probe.close();
    std::filesystem::remove(made);
    const unsigned long last = std::stoul(name.substr(name.rfind('-') + 1));
    std::vector<std::filesystem::path> names;
    for (int n = 1; n <= count; ++n)
        names.push_back(file.parent_path()
                        / (file.filename().string() + ".new-" + std::to_string(::getpid()) + "-"
                           + std::to_string(last + unsigned(n))));
    return names;
}

} // namespace

// A link in the place of the record image file or of the names a pack or a creation builds
// under, leading to a plain file, to another table's DBF, or nowhere: the record image is
// refused with a reason naming it (and the record across pages with it, while everything
// else goes on), a pack and a creation take other names; the file the link names keeps every
// byte, a dangling link's target is never made, and the link stays.
TEST(BookkeepingLinks, ALinkInThePlaceOfABookkeepingFileIsRefusedAndWhatItNamesStaysAsItWas)
{
    enum class Step { ChangeAcrossPages, Pack, Create };
    struct Target
    {
        const char *name;
        std::function<std::filesystem::path(const xbasetest::TempDir &)> make; // what the link names
    };
    const std::vector<Target> targets = {
        {"a plain file",
         [](const xbasetest::TempDir &elsewhere) {
             const auto file = elsewhere / "fremd.dat";
             std::string bytes(24000, '\0');
             for (std::size_t i = 0; i < bytes.size(); ++i)
                 bytes[i] = char('a' + i % 26);
             xbasetest::writeBytes(file, bytes);
             return file;
         }},
        {"another table's DBF",
         [](const xbasetest::TempDir &elsewhere) {
             const auto table = elsewhere / "ANDERE.DBF";
             WorkArea::create(table, bigFields());
             fill(table, 2, 'x');
             return table;
         }},
        {"nothing (dangling)", [](const xbasetest::TempDir &elsewhere) { return elsewhere / "NIE.DAT"; }},
    };
    for (const Step step : {Step::ChangeAcrossPages, Step::Pack, Step::Create}) {
        for (const Target &target : targets) {
            const std::string context = std::string(step == Step::ChangeAcrossPages ? "record image"
                                                    : step == Step::Pack            ? "pack"
                                                                                    : "creation")
                                        + ", a link to " + target.name;
            xbasetest::TempDir dir;
            xbasetest::TempDir elsewhere;
            const auto path = dir / "BIG.DBF";
            WorkArea::create(path, bigFields());
            fill(path, 3, 'a');
            const std::filesystem::path linked = target.make(elsewhere);
            const bool targetThere = std::filesystem::exists(linked);
            const std::string targetBytes = targetThere ? xbasetest::readBytes(linked) : std::string();
            std::vector<std::filesystem::path> links;
            if (step == Step::ChangeAcrossPages)
                links = {RecordUndo::pathOf(path)};
            else
                links = nextBesideNames(path, 3);
            for (const auto &link : links)
                std::filesystem::create_symlink(linked, link);

            if (step == Step::ChangeAcrossPages) {
                const std::string before = xbasetest::readBytes(path);
                WorkArea area(path, kShared); // opens: only a write that needs the image fails
                area.goTo(2);
                area.put("T40", std::string(250, 'Z'));
                try {
                    area.commit();
                    ADD_FAILURE() << context << ": the change went through";
                } catch (const OperationalError &e) {
                    EXPECT_NE(std::string(e.what()).find("Datensatz 2 liegt über zwei Seiten der Datei, und sein "
                                                         "vorheriger Inhalt lässt sich nicht daneben sichern: Die Datei "
                                                         + RecordUndo::pathOf(path).string()
                                                         + " ist eine symbolische Verknüpfung"),
                              std::string::npos)
                        << context << ": " << e.what();
                }
                area.refresh();
                EXPECT_EQ(xbasetest::readBytes(path), before) << context << ": the table changed";
            } else if (step == Step::Pack) {
                {
                    WorkArea area(path, kExclusive);
                    area.goTo(2);
                    area.deleteRecord();
                    area.commit();
                    area.pack();
                }
                EXPECT_EQ(numbers(path), (std::vector<double>{1, 3})) << context;
            } else {
                WorkArea::create(path, {{"NAME", 'C', 10, 0}});
                WorkArea area(path, kShared);
                EXPECT_EQ(area.recordCount(), 0u) << context;
            }

            for (const auto &link : links)
                EXPECT_TRUE(isLink(link)) << context << ": " << link;
            if (targetThere)
                EXPECT_TRUE(xbasetest::readBytes(linked) == targetBytes) << context << ": the link's target changed";
            else
                EXPECT_FALSE(std::filesystem::exists(linked)) << context << ": the link's target was made";
        }
    }
}

// A table and memo file that are symbolic links (a table on a share) open, take a change of a
// record across pages (its image kept beside the link, in this folder) and pack: the links stay
// links, and the files they name hold the table.
TEST(BookkeepingLinks, ATableThatIsASymbolicLinkStillOpensChangesAndPacks)
{
    xbasetest::TempDir dir;
    xbasetest::TempDir share;
    const auto real = share / "BIG.DBF";
    WorkArea::create(real, bigFields());
    fill(real, 3, 'a');
    const auto path = dir / "BIG.DBF";
    std::filesystem::create_symlink(real, path);
    std::filesystem::create_symlink(share / "BIG.FPT", dir / "BIG.FPT");
    {
        WorkArea area(path, kShared);
        area.goTo(3);
        area.put("T40", std::string(250, 'Z'));
        area.put("NOTE", "geändert");
        area.commit();
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(RecordUndo::pathOf(path))));
    }
    {
        WorkArea area(path, kExclusive);
        area.goTo(1);
        area.deleteRecord();
        area.commit();
        area.pack();
    }
    EXPECT_TRUE(isLink(path));
    EXPECT_TRUE(isLink(dir / "BIG.FPT"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(RecordUndo::pathOf(path))));
    WorkArea area(real, kShared);
    ASSERT_EQ(area.recordCount(), 2u);
    area.goTo(2);
    EXPECT_EQ(std::get<double>(area.get("NUM")), 3.0);
    EXPECT_EQ(std::get<std::string>(area.get("T40")), std::string(250, 'Z'));
    EXPECT_EQ(std::get<std::string>(area.get("NOTE")), "geändert");
}
