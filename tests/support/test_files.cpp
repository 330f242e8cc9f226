#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

std::string makeTempDir()
{
    const char* under = std::getenv("TMPDIR");
    std::string pattern = std::string(under && *under ? under : "/tmp") + "/loftline-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        return {};
    return buf.data();
}

void removeTree(const std::string& path)
{
    // With an error code these calls do not throw on a file system error, which matters because
    // ~TemporaryFolder runs this. The loop unlocks a folder before increment() descends into it:
    // "locked" must be opened before "locked/inner" can be reached.
    std::error_code ec;
    // A test may have taken permissions away; give them back so everything can go.
    // Links are left alone: permissions() would follow them to what they name (the shipped
    // sounds, say) and change that.
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The loop visits only what is below path; deleting entries needs write and search rights on
    // path itself too.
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
    for (const auto& entry : fs::directory_iterator(folder, missing))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so sorting lets tests compare whole lists.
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

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds patience)
{
    auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The condition may come true during the last sleep, and with a patience of zero the loop
    // never asks at all.
    return done();
}

std::optional<TestPlayer> testPlayer()
{
    if (geteuid() != 0) {
        // A user id can lack a passwd entry; its number then serves as the name.
        const passwd* me = getpwuid(geteuid());
        return TestPlayer{geteuid(), getegid(), me ? me->pw_name : std::to_string(geteuid()), false};
    }
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        return std::nullopt;
    return TestPlayer{nobody->pw_uid, nobody->pw_gid, nobody->pw_name, true};
}

namespace {

// These share the number range of a body's own results, so a body should not return 90 to 92
// itself.
constexpr int noPlayer = 90;
constexpr int couldNotSwitch = 91;
constexpr int failuresLost = 92;

// Forks a child that has become the player and runs body there; its exit status.
int inChild(const TestPlayer& player, const std::function<int()>& body)
{
    // Output still buffered here would be copied into the child and printed twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return couldNotSwitch;
    if (child == 0) {
        if (!becomePlayer(player))
            _exit(couldNotSwitch);
        const int result = body();
        std::fflush(nullptr);
        // Skips the exit handlers and static destructors inherited from the parent, hence the
        // flush by hand. Only the low 8 bits get through: a result of 256 would arrive as 0.
        _exit(result);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return couldNotSwitch;
    // A child killed by signal 9 gives 137, as in a shell.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Passes each failure in a forked child to the parent.
class FailuresToPipe : public testing::EmptyTestEventListener {
public:
    explicit FailuresToPipe(int fd) : fd(fd) {}
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (!result.failed())
            return;
        const std::string text = std::string(result.file_name() ? result.file_name() : "?") + ":"
            + std::to_string(result.line_number()) + ": " + result.message() + "\n";
        // A failure that cannot be passed on ends the child with 92, so the parent's status check
        // still fails.
        if (write(fd, text.data(), text.size()) < 0)
            _exit(failuresLost);
    }

private:
    int fd;
};

}

bool becomePlayer(const TestPlayer& player)
{
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    return setgroups(0, nullptr) == 0 && setgid(player.gid) == 0 && setuid(player.uid) == 0;
}

bool giveToPlayer(const std::string& path)
{
    const std::optional<TestPlayer> player = testPlayer();
    if (!player)
        return false;
    return !player->switched || lchown(path.c_str(), player->uid, player->gid) == 0;
}

std::vector<std::string> commandAsPlayer(const TestPlayer& player, const std::string& program)
{
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(player.uid), "--regid=" + std::to_string(player.gid),
        "--clear-groups", "--", program};
}

int runAsPlayer(const std::function<int()>& body)
{
    const std::optional<TestPlayer> player = testPlayer();
    if (!player)
        return noPlayer;
    // Variables the body changes keep their new values only in the first-person case, without a
    // switch; a child changes its own copy.
    return player->switched ? inChild(*player, body) : body();
}

void runAsPlayerChecked(const std::function<void()>& body)
{
    const std::optional<TestPlayer> player = testPlayer();
    ASSERT_TRUE(player) << "a user \"nobody\" to act as, for root reads and writes anything";
    if (!player->switched) {
        body();
        return;
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child returns 0 even when assertions fail, since those travel through the pipe; another
    // status means it could not switch, lost a failure or died.
    const int status = inChild(*player, [&] {
        close(fds[0]);
        testing::UnitTest::GetInstance()->listeners().Append(new FailuresToPipe(fds[1]));
        body();
        return 0;
    });
    // While this process holds a write end open, the read loop below would never see the end of
    // the pipe.
    close(fds[1]);
    std::string failures;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        failures.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    EXPECT_EQ(status, 0) << "the child acting as " << player->name;
    if (!failures.empty())
        ADD_FAILURE() << "as " << player->name << ":\n" << failures;
}

std::vector<std::int64_t> loggedTimes(const std::string& log, std::int64_t from)
{
    const std::string bytes = readFile(log);
    std::vector<std::int64_t> times;
    // An incomplete last record is left out: 20 bytes give two times and 4 bytes unused.
    for (std::size_t at = 0; at + sizeof(std::int64_t) <= bytes.size(); at += sizeof(std::int64_t)) {
        std::int64_t t = 0;
        std::memcpy(&t, bytes.data() + at, sizeof t);
        if (t >= from)
            times.push_back(t);
    }
    return times;
}

std::int64_t steadyNanos(std::chrono::steady_clock::time_point at)
{
    // On Linux the steady clock reads CLOCK_MONOTONIC, so the result compares directly with logged
    // times.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}
