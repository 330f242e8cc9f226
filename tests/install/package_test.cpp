// The Debian package as a packager checks it: its checkers, its fields and what it holds.
#include "run_program.h"

#include "game_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Takes the first file ending in .deb that the directory listing gives, in no set order, so the
// folder should hold just one. With no match the result is an empty string; a missing folder makes
// directory_iterator throw.
std::string debFile()
{
    for (const auto& entry : fs::directory_iterator(stageDir + "/package"))
        if (entry.path().extension() == ".deb")
            return entry.path().string();
    return {};
}

// Asks dpkg-deb for one control field. The exit status is dropped and stderr is part of the
// output, so a failed call returns the error text, which then fails the caller's comparison with
// its message in view.
std::string field(const std::string& name)
{
    std::string value = runProgram({"dpkg-deb", "-f", debFile(), name}, "/").output;
    // dpkg-deb ends the value with a newline, which would break the exact comparisons with "games"
    // or "xdg-utils".
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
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

}
