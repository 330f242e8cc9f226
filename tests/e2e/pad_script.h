#pragma once
// The pad shim's script (pad_shim.c), as the end-to-end tests of the pad write it.
#include "e2e_steps.h"
#include "game_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef LOFTLINE_PAD_SHIM
#error "LOFTLINE_PAD_SHIM must name the preloaded pad shim"
#endif

// The shim's script: words appended to one file, a byte for each carried out in another.
class PadScript {
public:
    explicit PadScript(const std::string& dir, const std::string& name = "pad")
        : script(dir + "/" + name + "-script"), done(dir + "/" + name + "-done")
    {
        writeFile(script, "");
    }

    std::vector<std::pair<std::string, std::string>> env() const
    {
        return {{"LD_PRELOAD", LOFTLINE_PAD_SHIM}, {"LOFTLINE_PAD_SCRIPT", script}, {"LOFTLINE_PAD_DONE", done}};
    }

    // For the environment: the pad plugged in as SDL comes up, which the shim reports as if
    // it were the first word.
    std::pair<std::string, std::string> pluggedAtStart()
    {
        ++sent;
        return {"LOFTLINE_PAD_PLUGGED", "1"};
    }

    // Hands the words to the shim.
    void post(const std::string& words)
    {
        std::istringstream in(words);
        for (std::string word; in >> word;)
            ++sent;
        std::ofstream out(script, std::ios::app);
        out << words << '\n';
    }

    // Returns once the game has polled every word through: a press is down at one poll of
    // the game and up at the next.
    ::testing::AssertionResult send(const std::string& words)
    {
        post(words);
        const bool through = waitFor([&] { return readFile(done).size() >= sent; }, std::chrono::seconds(30));
        const std::string results = readFile(done);
        if (!through)
            return ::testing::AssertionFailure()
                << "the game polled " << results.size() << " of " << sent << " words through, at \"" << words << '"';
        if (results != std::string(sent, '.'))
            return ::testing::AssertionFailure() << "the shim's results \"" << results << "\" at \"" << words << '"';
        return ::testing::AssertionSuccess();
    }

private:
    std::string script;
    std::string done;
    std::size_t sent = 0;
};
