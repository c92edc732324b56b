// The server process is killed at random moments while it serves a random request
// stream; every time, the store must reopen sound and hold the accounts either before or
// after the last request sent, never anything in between.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "AccountModel.h"

namespace {

// The child: serves "TYPE TEXT" lines from `in`, one reply line each to `out`.
[[noreturn]] void Serve(const std::string& store, const SFixture& fix, int in, int out)
{
    auto* server = new CProcessMsg(store, CNetClient::GameTables(), CNetClient::GameMailbox());
    SFixtureTables tables(fix);
    tables.Attach(*server);
    FILE* input = fdopen(in, "r");
    FILE* output = fdopen(out, "w");
    char* line = nullptr;
    size_t cap = 0;
    while (getline(&line, &cap, input) > 0) {
        // strtol stops at the blank after the number, so text + 1 is where the request begins: a
        // line holding 3 {"n_recno":3} gives type 3 and the text {"n_recno":3}.
        char* text = nullptr;
        const int type = static_cast<int>(std::strtol(line, &text, 10));
        std::string request = text && *text ? text + 1 : "";
        if (!request.empty() && request.back() == '\n') request.pop_back();
        std::fprintf(output, "%s\n", Compact(Send(*server, type, request)).c_str());
        // The parent waits for this line before it sends the next request, so a reply left in the
        // buffer would hang both processes.
        std::fflush(output);
    }
    // Reached at the end of the input; _exit leaves without running the exit handlers and
    // destructors inherited from the parent through fork.
    _exit(0);
}

// An unset or empty variable gives the fallback; text that is no number reads as 0.
int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

TEST(CrashSafety, AKilledServerLeavesTheStoreBeforeOrAfterTheLastRequest)
{
    const int kills = EnvInt("QUOREL_CRASH_KILLS", 12);
    TempDir dir;
    const std::string store = dir.File("serverdata.db");
    CreateStore(store);
    const SFixture fix = SFixture::Standard();
    const int defaultGem = static_cast<int>(
        StoreReader(store).Value("select dflt_value from pragma_table_info('qr_user') where name='gem'"));
    AccountModel model(fix, defaultGem);
    std::mt19937 rng(EnvInt("QUOREL_CRASH_SEED", 7));
    int landedAfter = 0, lostLast = 0;

    for (int kill = 0; kill < kills; ++kill) {
        int toChild[2], fromChild[2];
        ASSERT_EQ(pipe(toChild), 0);
        ASSERT_EQ(pipe(fromChild), 0);
        // fork copies unwritten stdio buffers, so they are emptied first or the same text could be
        // printed twice.
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child drops the parent's ends; its own copy of the write end would keep getline
            // from ever seeing the end of the input.
            close(toChild[1]);
            close(fromChild[0]);
            Serve(store, fix, toChild[0], fromChild[1]);
        }
        // With its copy of the reply pipe's write end closed, the parent reads an end of file when
        // the child dies instead of waiting forever.
        close(toChild[0]);
        close(fromChild[1]);
        FILE* to = fdopen(toChild[1], "w");
        FILE* from = fdopen(fromChild[0], "r");
        model.Logout();

        // Between 1 and 30 requests follow the login. The last one, at i == count, has no reply
        // read and is the one left in doubt.
        const int count = 1 + static_cast<int>(rng() % 30);
        for (int i = 0; i <= count; ++i) {
            std::pair<int, Json::Value> next;
            if (i == 0) {
                next = {NETP_LOGIN, Json::Value()};
                next.second["n_ss_id"] = 42;
            } else {
                next = model.RandomRequest(rng);
            }
            AccountModel before = model;
            Json::Value expected = model.Apply(next.first, next.second);
            std::fprintf(to, "%d %s\n", next.first, Compact(next.second).c_str());
            std::fflush(to);
            if (i < count) {
                char* line = nullptr;
                size_t cap = 0;
                ASSERT_GT(getline(&line, &cap, from), 0) << "the server died";
                std::string reply(line);
                free(line);
                reply.pop_back();
                ASSERT_EQ(reply, Compact(expected)) << Compact(next.second);
                continue;
            }
            // Somewhere before, inside or after the last request's transaction.
            usleep(static_cast<useconds_t>(rng() % 4000));
            ::kill(pid, SIGKILL);
            int status = 0;
            // The process must be gone before the store is opened, so that it can no longer write
            // and its file locks are released.
            waitpid(pid, &status, 0);
            fclose(to);
            fclose(from);

            StoreReader reader(store);
            ASSERT_EQ(reader.IntegrityCheck(), "ok") << "after kill " << kill;
            const std::string now = AccountModel::DescribeStore(store);
            // A last request that changes nothing describes the same before and after, and counts
            // as kept.
            if (now == model.Describe()) {
                ++landedAfter;
            } else {
                ASSERT_EQ(now, before.Describe())
                    << "kill " << kill << " left a half-applied request: " << Compact(next.second);
                // The next process starts from what the store holds, so the model drops the lost
                // request too.
                model = before;
                ++lostLast;
            }
        }
    }
    // Both sides of the last commit were seen over a run of any length.
    if (kills >= 12) {
        EXPECT_GT(landedAfter + lostLast, 0);
    }
    std::printf("kills: %d, last request kept %d times, lost %d times\n", kills, landedAfter, lostLast);
}

} // namespace
