#include "game_process.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef LOFTLINE_BINARY
#error "LOFTLINE_BINARY must name the game binary"
#endif
#ifndef LOFTLINE_SOURCE_DIR
#error "LOFTLINE_SOURCE_DIR must name the repository"
#endif

namespace fs = std::filesystem;

namespace {
void sleepFor(int millis)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}
}

std::string makeTempDir()
{
    std::string pattern = (fs::temp_directory_path() / "loftline-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        return {};
    return buf.data();
}

void removeTree(const std::string& path)
{
    std::error_code ec;
    // A test may have taken permissions away; give them back so everything can go.
    // Links are left alone: permissions() would follow them to what they name (the shipped
    // sounds, say) and change that.
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string capture(const std::string& command)
{
    std::string result;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            result.append(buf, n);
        pclose(p);
    }
    return result;
}

WindowGeometry screenGeometry()
{
    WindowGeometry g;
    std::istringstream in(capture("xdotool getdisplaygeometry 2>/dev/null"));
    in >> g.width >> g.height;
    return g;
}

GameProcess::GameProcess() : GameProcess(Options{}) {}

GameProcess::GameProcess(Options options)
{
    if (options.workingDir.empty()) {
        dir = makeTempDir();
        ownDir = true;
    } else {
        dir = options.workingDir;
    }
    fs::create_directories(fs::path(dir) / "data");
    if (options.withSound && !fs::exists(fs::path(dir) / "data" / "sound"))
        fs::create_directory_symlink(fs::path(LOFTLINE_SOURCE_DIR) / "data" / "sound",
            fs::path(dir) / "data" / "sound");

    std::string log = dir + "/game.log";
    pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        for (auto& [name, value] : options.env)
            setenv(name.c_str(), value.c_str(), 1);
        std::string program = options.program.empty() ? LOFTLINE_BINARY : options.program;
        std::vector<char*> argv{program.data()};
        for (std::string& arg : options.args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
}

GameProcess::~GameProcess()
{
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (ownDir)
        removeTree(dir);
}

bool GameProcess::running()
{
    if (pid <= 0 || status != -1)
        return false;
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

bool GameProcess::waitForWindow(int timeoutMillis)
{
    // freeglut names no process on its window; the tests run one client at a time, so the
    // game's window is the one viewable top-level window.
    for (int waited = 0; waited < timeoutMillis; waited += 50) {
        std::istringstream tree(capture("xwininfo -root -children 2>/dev/null"));
        std::string line;
        while (std::getline(tree, line)) {
            std::istringstream fields(line);
            std::string id;
            if (!(fields >> id) || id.rfind("0x", 0) != 0)
                continue;
            if (capture("xwininfo -id " + id + " 2>/dev/null").find("IsViewable") != std::string::npos) {
                window = id;
                return true;
            }
        }
        if (!running())
            return false;
        sleepFor(50);
    }
    return false;
}

WindowGeometry GameProcess::windowGeometry()
{
    WindowGeometry g;
    if (window.empty())
        return g;
    std::istringstream in(capture("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq);
        int value = std::atoi(line.c_str() + eq + 1);
        if (name == "X") g.x = value;
        if (name == "Y") g.y = value;
        if (name == "WIDTH") g.width = value;
        if (name == "HEIGHT") g.height = value;
    }
    return g;
}

void GameProcess::key(const std::string& name)
{
    // Through XTEST, as a keyboard would: with no window named, xdotool types into the
    // focused window, and the full-screen window is under the pointer.
    press(name);
    sleepFor(30);
}

void GameProcess::press(const std::string& name)
{
    capture("xdotool key " + name + " 2>/dev/null");
}

int GameProcess::waitForExit(int timeoutMillis)
{
    for (int waited = 0; waited < timeoutMillis; waited += 10) {
        if (!running())
            return status;
        sleepFor(10);
    }
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        status = 137;
        return -1;
    }
    return status;
}

std::string GameProcess::output()
{
    return readFile(dir + "/game.log");
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds patience)
{
    auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        sleepFor(50);
    }
    return done();
}

double rms(const std::string& raw)
{
    size_t n = raw.size() / 2;
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        std::int16_t s;
        std::memcpy(&s, raw.data() + 2 * i, 2);
        sum += double(s) * double(s);
    }
    return std::sqrt(sum / double(n)) / 32768.0;
}
