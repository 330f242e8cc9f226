#include "platform/help_page.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {
constexpr char selfLink[] = "/proc/self/exe";
// Where an install puts the game, and the way from there to the installed page; from the
// build folder, the way to the checkout's page. Set when building.
constexpr char installedGameFolder[] = LOFTLINE_INSTALLED_GAME_FOLDER;
constexpr char installedGameToPage[] = LOFTLINE_INSTALLED_GAME_TO_HELP_PAGE;
constexpr char buildToCheckoutPage[] = LOFTLINE_BUILD_TO_HELP_PAGE;

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}
}

std::string gameFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink(selfLink, path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
        return {};
    std::string program(path, static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

std::string shippedHelpPage(const std::string& gameFolder)
{
    if (gameFolder.empty())
        return {};
    // An installed game lies in <prefix>/libexec/loftline; anywhere else it is a build's.
    const bool installed = endsWith(gameFolder, std::string("/") + installedGameFolder);
    const std::string way = gameFolder + "/" + (installed ? installedGameToPage : buildToCheckoutPage);
    // Without the ".." of the way there, and wherever links lead.
    char page[PATH_MAX];
    if (!realpath(way.c_str(), page) || !isRegularFile(page))
        return {};
    return page;
}

std::string fileAddress(const std::string& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string address = "file://";
    for (unsigned char c : path) {
        if (unreserved(c) || c == '/') {
            address += static_cast<char>(c);
        } else {
            address += '%';
            address += hex[c >> 4];
            address += hex[c & 0xF];
        }
    }
    return address;
}
