#pragma once
// What Help hands to the browser, read back: the path a file: address names, and the
// title of the page there.
#include <cctype>
#include <string>

// Only these need no quoting anywhere: a shell, xdg-open or the browser take them as they are.
inline bool plainAddress(const std::string& address)
{
    for (unsigned char c : address)
        if (!std::isalnum(c) && std::string("-._~/%:").find(static_cast<char>(c)) == std::string::npos)
            return false;
    return true;
}

// The path of a file:// address, its escapes decoded; empty for any other address or a
// broken escape.
inline std::string pathOfFileAddress(const std::string& address)
{
    const std::string scheme = "file://";
    if (address.compare(0, scheme.size(), scheme) != 0)
        return {};
    std::string path;
    for (size_t i = scheme.size(); i < address.size(); ++i) {
        if (address[i] != '%') {
            path += address[i];
            continue;
        }
        if (i + 2 >= address.size() || !std::isxdigit(static_cast<unsigned char>(address[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(address[i + 2])))
            return {};
        path += static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return path;
}

// The text between <title> and </title>; empty without one.
inline std::string titleOf(const std::string& html)
{
    const size_t open = html.find("<title>");
    const size_t close = html.find("</title>");
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {};
    return html.substr(open + 7, close - open - 7);
}
