// The Debian package as a packager checks it: its checkers, its fields, what it holds, and
// the same bytes from a second build.
#include "run_program.h"

#include "game_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string debFile(const std::string& folder = stageDir + "/package")
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".deb")
            return entry.path().string();
    return {};
}

std::string withoutEndingNewlines(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::string field(const std::string& name)
{
    return withoutEndingNewlines(runProgram({"dpkg-deb", "-f", debFile(), name}, "/").output);
}

// Width and height from a PNG's header.
std::pair<int, int> pngSize(const std::string& path)
{
    std::string bytes = readFile(path);
    // The size ends at byte 24: 8 bytes of signature, 8 of chunk length and type, 4 of width, 4 of
    // height. Anything shorter or without "PNG" after the first byte gives 0 x 0, which matches no
    // icon size.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return {0, 0};
    // PNG stores numbers with the high byte first: 00 00 02 00 is 2 << 8, or 512. The casts matter
    // where char is signed, since a byte of 0x80 or more would otherwise be sign-extended and set
    // all the higher bits.
    auto word = [&](size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16)
            | (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    return {word(16), word(20)};
}

TEST(Package, LintianFindsNoError)
{
    // Stops here when there is no package, since lintian would otherwise be run on an empty name.
    ASSERT_FALSE(debFile().empty());
    // Only errors make the exit status non-zero; warnings are let through.
    Finished lint = runProgram({"lintian", "--fail-on", "error", "--info", debFile()}, "/");
    EXPECT_EQ(lint.status, 0) << lint.output;
    // An error line can be the first one, with no newline before it, so the start of the output is
    // looked at separately: rfind with position 0 matches there and nowhere else.
    EXPECT_EQ(lint.output.find("\nE: "), std::string::npos) << lint.output;
    EXPECT_NE(lint.output.rfind("E: ", 0), 0u) << lint.output;
}

// The first word of the command is the program, and the test also chooses by it which output to
// expect.
struct Checker {
    const char* name;
    std::vector<std::string> command;
};

// googletest calls this to show the parameter; without it a failing case would be printed as raw
// bytes.
void PrintTo(const Checker& c, std::ostream* os)
{
    *os << c.name;
}

class MetadataTest : public testing::TestWithParam<Checker> {};

TEST_P(MetadataTest, ValidatesClean)
{
    const Checker& c = GetParam();
    Finished check = runProgram(c.command, "/");
    EXPECT_EQ(check.status, 0) << check.output;
    // desktop-file-validate prints nothing for a clean file; appstreamcli its verdict.
    if (c.command[0] == "desktop-file-validate")
        EXPECT_EQ(check.output, "");
    else
        EXPECT_NE(check.output.find("Validation was successful"), std::string::npos) << check.output;
}

const std::string applications = packageRoot + "/usr/share/applications/";
const std::string metainfo = packageRoot + "/usr/share/metainfo/io.github.loftline.loftline.metainfo.xml";

INSTANTIATE_TEST_SUITE_P(Package, MetadataTest,
    testing::Values(
        Checker{"desktopEntry", {"desktop-file-validate", applications + "io.github.loftline.loftline.desktop"}},
        // No network here; the screenshot's address is checked for its form only.
        Checker{"appStream", {"appstreamcli", "validate", "--no-net", "--pedantic", metainfo}}),
    [](const testing::TestParamInfo<Checker>& info) { return std::string(info.param.name); });

TEST(Package, ScreenshotsAreTheHelpPagesThreePicturesEachWithACaption)
{
    const std::string xml = readFile(metainfo);
    // The caption has to be non-empty and stand directly before the image. A screenshot that
    // breaks this is not matched, so its address is absent from the list and the comparison fails.
    // Group 1 is the address, taken with any white space around it.
    const std::regex shot("<screenshot[^>]*>\\s*<caption>[^<]+</caption>\\s*<image[^>]*>([^<]+)</image>");
    std::vector<std::string> images;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), shot); it != std::sregex_iterator(); ++it)
        images.push_back((*it)[1].str());
    const std::string page = LOFTLINE_HOMEPAGE_ADDRESS;
    // Comparing whole lists fixes the number and the order of the pictures as well as their
    // addresses.
    EXPECT_EQ(images, (std::vector<std::string>{page + "title.png", page + "jump.png", page + "table.png"})) << xml;
    EXPECT_NE(xml.find("<content_rating type=\"oars-1.1\"/>"), std::string::npos);
}

TEST(Package, AsksForADisplayThatAHandheldAndAScaledLaptopHave)
{
    const std::string xml = readFile(metainfo);
    std::smatch least;
    // Has to stop the test on failure, as stoi would throw on the empty group.
    ASSERT_TRUE(std::regex_search(xml, least, std::regex("<display_length compare=\"ge\">([0-9]+)</display_length>")))
        << xml;
    // The shortest side in logical pixels: 1280 x 720, and 1920 x 1080 at 200 %.
    for (int shortest : {720, 540})
        EXPECT_LE(std::stoi(least[1].str()), shortest) << shortest;
}

// The package's version, its changelog's, its manual page's and the AppStream file's newest
// release are the build's.
TEST(Package, CarriesTheBuildsVersionEverywhere)
{
    const std::string version = LOFTLINE_VERSION;
    EXPECT_EQ(field("Version"), version);
    const std::string doc = packageRoot + "/usr/share/";
    const std::string changelog = runProgram({"zcat", doc + "doc/loftline/changelog.gz"}, "/").output;
    // The closing bracket keeps a longer version from passing: with 1.2 built, "loftline (1.2.1) "
    // does not match.
    EXPECT_EQ(changelog.rfind("loftline (" + version + ") ", 0), 0u) << changelog.substr(0, 80);
    const std::string manual = runProgram({"zcat", doc + "man/man6/loftline.6.gz"}, "/").output;
    EXPECT_NE(manual.find("\"Loftline " + version + "\""), std::string::npos) << manual.substr(0, 80);
    std::smatch newest;
    const std::string xml = readFile(metainfo);
    // The search stops at the first release element in the file, so the newest release has to be
    // listed first.
    ASSERT_TRUE(std::regex_search(xml, newest, std::regex("<release version=\"([^\"]+)\"")));
    EXPECT_EQ(newest[1].str(), version);
}

TEST(Package, SaysItIsPlayedWithTheKeyboardAndAGamepad)
{
    const std::string xml = readFile(metainfo);
    for (const char* control : {"<control>keyboard</control>", "<control>gamepad</control>"})
        EXPECT_NE(xml.find(control), std::string::npos) << control << " in " << xml;
}

TEST(Package, DependsOnWhatItLinksAndRecommendsTheOpener)
{
    const std::string depends = field("Depends");
    // Each name is looked for anywhere in the field, so version limits and the order of the
    // packages do not matter.
    for (const char* library : {"libc6", "libstdc++6", "libbox2d2", "libglut3.12", "libglu1-mesa",
             "libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libx11-6"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    // A development package among the dependencies would also satisfy the search above, as
    // "libc6-dev" contains "libc6"; this rules it out.
    EXPECT_EQ(depends.find("-dev"), std::string::npos) << depends;
    EXPECT_EQ(field("Recommends"), "xdg-utils");
    EXPECT_EQ(field("Section"), "games");
    EXPECT_EQ(field("Package"), "loftline");
}

TEST(Package, HoldsTheGameUnderUsr)
{
    std::istringstream list(runProgram({"dpkg-deb", "-c", debFile()}, "/").output);
    std::vector<std::string> paths;
    // Each line of the listing has mode, owner, size and date before the path, so the path is cut
    // out from the first "./" on.
    for (std::string line; std::getline(list, line);)
        if (line.find("./") != std::string::npos)
            paths.push_back(line.substr(line.find("./")));
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths)
        EXPECT_TRUE(path == "./" || path.rfind("./usr/", 0) == 0) << path;

    // These are looked up in the unpacked tree, not in the listing, so each must be a regular file
    // there and not a folder of that name.
    for (const char* file : {"games/loftline", "libexec/loftline/loftline", "share/loftline/sound/d-b-imdi.it",
             "share/loftline/sound/crash.wav", "share/doc/loftline/help/index.html",
             "share/doc/loftline/copyright", "share/man/man6/loftline.6.gz",
             "share/applications/io.github.loftline.loftline.desktop",
             "share/metainfo/io.github.loftline.loftline.metainfo.xml"})
        EXPECT_TRUE(fs::is_regular_file(packageRoot + "/usr/" + file)) << file;
    // The size inside the picture has to agree with its folder: an icon of 32 x 32 pixels under
    // 48x48 fails.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string px = std::to_string(size);
        const std::string icon = packageRoot + "/usr/share/icons/hicolor/" + px + "x" + px + "/apps/loftline.png";
        EXPECT_EQ(pngSize(icon), std::make_pair(size, size)) << icon;
    }
}

// A .deb is an ar archive: its members by name, each with its time and its bytes.
struct Member {
    long long time = -1;
    std::string bytes;
};

std::map<std::string, Member> arMembers(const std::string& archive)
{
    std::map<std::string, Member> members;
    if (archive.compare(0, 8, "!<arch>\n") != 0)
        return members;
    // Each member: a 60-byte header (name 16, time 12, owner 6, group 6, mode 8, size 10,
    // "`\n"), its bytes, and a newline to an even length.
    for (size_t at = 8; at + 60 <= archive.size();) {
        std::string name = archive.substr(at, 16);
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty() && name.back() == '/')
            name.pop_back();
        Member m;
        m.time = std::stoll(archive.substr(at + 16, 12));
        const size_t size = std::stoul(archive.substr(at + 48, 10));
        m.bytes = archive.substr(at + 60, size);
        members[name] = m;
        at += 60 + size + size % 2;
    }
    return members;
}

std::multiset<std::string> lines(const std::string& text)
{
    std::multiset<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.insert(line);
    return all;
}

// The lines of a command's output on one package and not on the other, both ways.
std::string differingLines(const std::vector<std::string>& command, const std::string& a, const std::string& b,
    const std::vector<std::string>& after = {})
{
    std::vector<std::string> onA = command, onB = command;
    onA.push_back(a);
    onB.push_back(b);
    onA.insert(onA.end(), after.begin(), after.end());
    onB.insert(onB.end(), after.begin(), after.end());
    const auto linesA = lines(runProgram(onA, "/").output), linesB = lines(runProgram(onB, "/").output);
    std::string report;
    for (const std::string& line : linesA)
        if (linesB.count(line) < linesA.count(line))
            report += "\n  - " + line;
    for (const std::string& line : linesB)
        if (linesA.count(line) < linesB.count(line))
            report += "\n  + " + line;
    return report.empty() ? " the same\n" : report + "\n";
}

// Where two packages part: their members, then the entries they hold and the sums of their files.
std::string howTheyDiffer(const std::string& a, const std::string& b)
{
    std::string report = "- " + a + "\n+ " + b + "\n";
    const auto membersA = arMembers(readFile(a)), membersB = arMembers(readFile(b));
    report += "ar tv:" + differingLines({"ar", "tv"}, a, b);
    for (const auto& [name, m] : membersA) {
        const auto other = membersB.find(name);
        if (other == membersB.end())
            continue;
        if (m.bytes != other->second.bytes)
            report += "member " + name + ": its bytes differ\n";
        if (m.time != other->second.time)
            report += "member " + name + ": stamped " + std::to_string(m.time) + " and "
                + std::to_string(other->second.time) + "\n";
    }
    report += "dpkg-deb -c:" + differingLines({"dpkg-deb", "-c"}, a, b);
    report += "md5sums:" + differingLines({"dpkg-deb", "-I"}, a, b, {"md5sums"});
    return report;
}

// The time the package should carry: the caller's SOURCE_DATE_EPOCH, else the commit's, else
// (no git checkout of its own) the changelog's newest entry's.
std::string expectedTime()
{
    if (const char* given = std::getenv("SOURCE_DATE_EPOCH"); given && *given)
        return given;
    const Finished top = runProgram({"git", "-C", sourceDir, "rev-parse", "--show-toplevel"}, "/");
    if (top.status == 0 && withoutEndingNewlines(top.output) == fs::canonical(sourceDir).string()) {
        const Finished commit = runProgram({"git", "-C", sourceDir, "log", "-1", "--format=%ct"}, "/");
        if (commit.status == 0 && !withoutEndingNewlines(commit.output).empty())
            return withoutEndingNewlines(commit.output);
    }
    return withoutEndingNewlines(
        runProgram({"dpkg-parsechangelog", "-l", sourceDir + "/desktop/changelog", "-S", "Timestamp"}, "/").output);
}

void expectStamped(const std::string& deb, const std::string& time)
{
    const auto members = arMembers(readFile(deb));
    EXPECT_EQ(members.size(), 3u) << deb;
    for (const auto& [name, m] : members)
        EXPECT_EQ(std::to_string(m.time), time) << name << " in " << deb;
}

// The staged package against one built again now, in a build folder of another path (blanks
// in it), started from another folder under another umask: the same bytes, stamped with the
// commit's time. A time the caller gives is kept.
TEST(Package, TwoBuildsOfOneCommitGiveTheSameBytes)
{
    const std::string first = debFile();
    ASSERT_FALSE(first.empty());
    const TemporaryFolder folder;  // removed on every way out
    ASSERT_FALSE(folder.path.empty());
    const std::string build = folder.path + "/the package's second build";
    ASSERT_NE(build.size(), (stageDir + "/package/build").size());
    const std::string out = folder.path + "/its package";
    const std::string script = sourceDir + "/scripts/package";
    const Finished made = runProgram({"sh", "-c", "umask 077 && exec \"$0\" \"$@\"", script, out}, folder.path,
        {{"LOFTLINE_PACKAGE_BUILD_DIR", build}});
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string second = debFile(out);
    ASSERT_FALSE(second.empty()) << made.output;
    // The script's last line is the package's full path.
    const std::string said = withoutEndingNewlines(made.output);
    EXPECT_EQ(said.substr(said.rfind('\n') + 1), second);

    const bool same = readFile(first) == readFile(second);
    EXPECT_TRUE(same) << (same ? "" : howTheyDiffer(first, second));
    expectStamped(second, expectedTime());

    const Finished given = runProgram({script, folder.path + "/given"}, folder.path,
        {{"LOFTLINE_PACKAGE_BUILD_DIR", build}, {"SOURCE_DATE_EPOCH", "1000000000"}});
    ASSERT_EQ(given.status, 0) << given.output;
    expectStamped(debFile(folder.path + "/given"), "1000000000");
}

}
