// The help page the Help item opens: its pictures are there, it names every key and every
// pad control the game answers, and it needs nothing from the network.
#include "ui/input.h"
#include "ui/pad_input.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// The tests start in the repository's root.
const fs::path helpDir = "docs/help";

std::string read(const fs::path& path)
{
    return readFile(path.string());
}

// The set holds the text of the pattern's first capture group, not the whole match, so a pattern
// needs one. Equal texts count once, which makes sizes counts of distinct texts.
std::set<std::string> matches(const std::string& text, const std::string& pattern)
{
    std::set<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
    return found;
}

TEST(HelpPage, ShowsTheTitleAJumpAndTheTableInPicturesThatAreThere)
{
    const std::string page = read(helpDir / "index.html");
    ASSERT_FALSE(page.empty());
    // The blank before src keeps an attribute such as data-src from being taken for a picture.
    const std::set<std::string> pictures = matches(page, "<img[^>]*\\ssrc=\"([^\"]+)\"");
    for (const char* name : {"title.png", "jump.png", "table.png"})
        EXPECT_EQ(pictures.count(name), 1u) << name;
    for (const std::string& name : pictures) {
        const std::string png = read(helpDir / name);
        // These eight bytes are the PNG signature; a shorter file, an empty one included, compares
        // unequal.
        EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << name << " is a PNG file next to the page";
    }
    // Both patterns capture a tag's full attribute text, so the sizes agree when each distinct tag
    // has an alt text that is not empty.
    EXPECT_EQ(matches(page, "<img([^>]*)>").size(),
        matches(page, "<img([^>]*\\salt=\"[^\"]+\"[^>]*)>").size()) << "every picture says what it shows";
}

TEST(HelpPage, NamesEveryKeyTheGameAnswers)
{
    // A kbd element with a class does not match, so a name given just as a pad control does not
    // count as a key.
    const std::set<std::string> named = matches(read(helpDir / "index.html"), "<kbd>([^<]+)</kbd>");
    for (const AnsweredKey& key : answeredKeys)
        EXPECT_EQ(named.count(key.name), 1u) << key.name;
}

TEST(HelpPage, NamesEveryPadControlTheGameAnswersInThePadColumn)
{
    const std::string page = read(helpDir / "index.html");
    // A cell matches when it holds nothing but pad kbd elements, each with at most one space after
    // it. Other text in a cell drops the whole cell, and its controls then count as unnamed.
    const std::set<std::string> inColumn = matches(page, "<td class=\"pad\">((?:<kbd class=\"pad\">[^<]+</kbd> ?)+)</td>");
    std::string column;
    for (const std::string& cell : inColumn)
        column += cell;
    const std::set<std::string> named = matches(column, "<kbd class=\"pad\">([^<]+)</kbd>");
    for (const char* control : answeredPadControls)
        EXPECT_EQ(named.count(control), 1u) << control;
}

TEST(HelpPage, ReadsWithoutANetwork)
{
    const std::string page = read(helpDir / "index.html");
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("@import"), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
    EXPECT_EQ(matches(page, "<link([^>]*)>").size(), 0u) << "no style sheet or font from elsewhere";
    // An address with a scheme, such as https:, has a colon, while a plain file name has none.
    for (const std::string& src : matches(page, "\\ssrc=\"([^\"]+)\""))
        EXPECT_EQ(src.find(':'), std::string::npos) << src << " is a file beside the page";
}

}
