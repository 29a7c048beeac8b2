// Several processes on one file: record locks, writer conflicts, exclusive opens, a
// killed lock holder, and a writer killed with SIGKILL at random moments. Children
// are forked and open the file themselves; they report through exit codes and pipes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "tests/engine/EngineClient.h"
#include "tests/engine/InvariantChecker.h"

namespace kvx::enginetest {
namespace {

constexpr int kRecLen = 24;

std::string rec(int32_t id, uint32_t payload) {
    std::string r(kRecLen, 'p');
    std::memcpy(r.data(), &id, 4);
    std::memcpy(r.data() + 4, &payload, 4);
    return r;
}

std::string idKey(int32_t id) {
    return std::string(reinterpret_cast<char*>(&id), 4);
}

// Runs fn in a forked child; returns its exit code (or 100 + signal).
template <typename Fn>
pid_t spawn(Fn fn) {
    pid_t pid = fork();
    if (pid == 0) {
        int code = fn();
        _exit(code);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    if (WIFEXITED(ws)) return WEXITSTATUS(ws);
    return 100 + WTERMSIG(ws);
}

// A child step that waits for the parent: one byte through a pipe.
struct Pipe {
    int fd[2];
    Pipe() { EXPECT_EQ(pipe(fd), 0); }
    ~Pipe() {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    void send(char c = 'x') { EXPECT_EQ(write(fd[1], &c, 1), 1); }
    char receive() {
        char c = 0;
        return read(fd[0], &c, 1) == 1 ? c : 0;
    }
};

class MultiProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = scratchDir("mp");
        path = dir + "/shared.btr";
        ASSERT_EQ(
            create(path, fileSpec(kRecLen, {{{1, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_MODIFIABLE,
                                              BTR_TYPE_INTEGER}}})),
            0);
        ASSERT_EQ(open(pb, path), 0);
        for (int i = 1; i <= 3; ++i) {
            std::string r = rec(i, 0);
            ASSERT_EQ(insert(pb, r), 0);
        }
    }
    void TearDown() override { close(pb); }
    std::string dir, path;
    PositionBlock pb;
};

TEST_F(MultiProcess, RecordLocksConflictAcrossProcessesAndDieWithTheHolder) {
    Pipe toParent, toChild;
    pid_t holder = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        if (get(BTR_GET_EQUAL + 200, b, 0, idKey(2)).status != 0) return 2;
        toParent.send();
        toChild.receive();  // hold until killed
        return 0;
    });
    ASSERT_EQ(toParent.receive(), 'x');
    EXPECT_EQ(get(BTR_GET_EQUAL + 200, pb, 0, idKey(2)).status, 84);
    EXPECT_EQ(get(BTR_GET_EQUAL + 400, pb, 0, idKey(2)).status, 84);
    ReadResult plain = get(BTR_GET_EQUAL, pb, 0, idKey(2));
    EXPECT_EQ(plain.status, 0);  // plain reads ignore locks
    std::string r = rec(2, 7);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(update(pb, r), 84);
    EXPECT_EQ(remove(pb), 84);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));  // promptly
    // Other records are free.
    EXPECT_EQ(get(BTR_GET_EQUAL + 200, pb, 0, idKey(3)).status, 0);
    kill(holder, SIGKILL);
    EXPECT_EQ(waitFor(holder), 100 + SIGKILL);
    // The dead holder's lock is gone at once.
    ASSERT_EQ(get(BTR_GET_EQUAL + 200, pb, 0, idKey(2)).status, 0);
    EXPECT_EQ(update(pb, r), 0);
}

TEST_F(MultiProcess, AWaitingLockReadProceedsWhenTheHolderLetsGo) {
    Pipe toParent;
    pid_t holder = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        if (get(BTR_GET_EQUAL + 200, b, 0, idKey(1)).status != 0) return 2;
        toParent.send();
        usleep(150000);
        return 0;  // ending the process releases the lock
    });
    ASSERT_EQ(toParent.receive(), 'x');
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(get(BTR_GET_EQUAL + 100, pb, 0, idKey(1)).status, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
    EXPECT_EQ(waitFor(holder), 0);
}

TEST_F(MultiProcess, WritersAreSerializedAndReadersNeverBlock) {
    unsigned int len = 0;
    ASSERT_EQ(call(BTR_BEGIN_TRANSACTION, pb, nullptr, len, nullptr, 0, 0), 0);
    std::string r = rec(10, 0);
    ASSERT_EQ(insert(pb, r), 0);
    pid_t child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        std::string mine = rec(11, 0);
        auto t0 = std::chrono::steady_clock::now();
        if (insert(b, mine) != 85) return 2;
        if (std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(800)) return 3;
        // Reads see the last committed state: id 10 not yet there.
        if (get(BTR_GET_EQUAL, b, 0, idKey(10)).status != 4) return 4;
        if (get(BTR_GET_EQUAL, b, 0, idKey(1)).status != 0) return 5;
        return 0;
    });
    EXPECT_EQ(waitFor(child), 0);
    ASSERT_EQ(call(BTR_END_TRANSACTION, pb, nullptr, len, nullptr, 0, 0), 0);
    child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        if (get(BTR_GET_EQUAL, b, 0, idKey(10)).status != 0) return 2;
        std::string mine = rec(11, 0);
        return insert(b, mine) == 0 ? 0 : 3;
    });
    EXPECT_EQ(waitFor(child), 0);
    EXPECT_EQ(get(BTR_GET_EQUAL, pb, 0, idKey(11)).status, 0);
}

TEST_F(MultiProcess, ExclusiveOpensAndReplaceAcrossProcesses) {
    pid_t child = spawn([&] {
        PositionBlock b;
        if (open(b, path, BTR_MODE_EXCLUSIVE) != 88) return 1;
        if (create(path, fileSpec(kRecLen, {})) != 85) return 2;  // replace while open elsewhere
        return open(b, path) == 0 ? 0 : 3;
    });
    EXPECT_EQ(waitFor(child), 0);
    close(pb);
    ASSERT_EQ(open(pb, path, BTR_MODE_EXCLUSIVE), 0);
    std::string link = dir + "/link.btr";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 85) return 1;
        return open(b, link) == 85 ? 0 : 2;  // another name of the same file meets the same lock
    });
    EXPECT_EQ(waitFor(child), 0);
}

TEST_F(MultiProcess, ChangesOfOtherProcessesAreSeenAndConflictsDetected) {
    ASSERT_EQ(get(BTR_GET_EQUAL, pb, 0, idKey(1)).status, 0);
    pid_t child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        if (get(BTR_GET_EQUAL, b, 0, idKey(1)).status != 0) return 2;
        std::string r = rec(1, 99);
        if (update(b, r) != 0) return 3;
        if (get(BTR_GET_EQUAL, b, 0, idKey(3)).status != 0) return 4;
        return remove(b) == 0 ? 0 : 5;
    });
    ASSERT_EQ(waitFor(child), 0);
    std::string mine = rec(1, 5);
    EXPECT_EQ(update(pb, mine), 80);
    EXPECT_EQ(getDirect(pb, 3, -1).status, 43);
    ReadResult fresh = get(BTR_GET_EQUAL, pb, 0, idKey(1));
    ASSERT_EQ(fresh.status, 0);
    uint32_t payload;
    std::memcpy(&payload, fresh.record.data() + 4, 4);
    EXPECT_EQ(payload, 99u);
    // Create Index by another process drops this cursor's logical currency.
    child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        auto spec = segmentBlocks(
            {{5, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_DUPLICATES, BTR_TYPE_UNSIGNED_BINARY}}, 0);
        unsigned int len = static_cast<unsigned int>(spec.size());
        return call(BTR_CREATE_INDEX, b, spec.data(), len, nullptr, 0, 0) == 0 ? 0 : 2;
    });
    ASSERT_EQ(waitFor(child), 0);
    usleep(30000);  // past the 20 ms freshness bound of a shared read snapshot
    EXPECT_EQ(get(BTR_GET_FIRST, pb, 1).status, 0);  // the first call already knows the new key
    EXPECT_EQ(get(BTR_GET_NEXT, pb, 0).status, 7);
    ASSERT_EQ(get(BTR_GET_FIRST, pb, 0).status, 0);
    child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        unsigned int len = 0;
        return call(BTR_DROP_INDEX, b, nullptr, len, nullptr, 0, 1) == 0 ? 0 : 2;
    });
    ASSERT_EQ(waitFor(child), 0);
    usleep(30000);
    EXPECT_EQ(get(BTR_GET_NEXT, pb, 0).status, 8);  // the layout changed: logical currency lapsed
    EXPECT_EQ(get(BTR_GET_FIRST, pb, 1).status, 6);
}

// A reader that never pauses renews its shared snapshot by its own age check
// alone (the timer thread may not get a turn): another process's commits still
// show within the 20 ms bound, plus scheduling slack.
TEST_F(MultiProcess, AReaderThatNeverPausesSeesCommitsWithinTheBound) {
    constexpr uint32_t kRounds = 15;
    auto nowNs = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    int times[2];
    ASSERT_EQ(pipe(times), 0);
    pid_t writer = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        for (uint32_t round = 1; round <= kRounds; ++round) {
            usleep(9000);
            if (get(BTR_GET_EQUAL, b, 0, idKey(1)).status != 0) return 2;
            std::string r = rec(1, round);
            if (update(b, r) != 0) return 3;
            int64_t committed = nowNs();
            if (write(times[1], &committed, sizeof committed) != sizeof committed) return 4;
        }
        return 0;
    });
    std::vector<int64_t> seen(kRounds + 1, 0);
    uint32_t last = 0;
    int64_t deadline = nowNs() + 10'000'000'000;
    while (last < kRounds && nowNs() < deadline) {
        ReadResult r = get(BTR_GET_EQUAL, pb, 0, idKey(1));
        ASSERT_EQ(r.status, 0);
        uint32_t payload = 0;
        std::memcpy(&payload, r.record.data() + 4, 4);
        if (payload > last) {
            int64_t at = nowNs();
            for (uint32_t round = last + 1; round <= payload; ++round) seen[round] = at;
            last = payload;
        }
    }
    EXPECT_EQ(waitFor(writer), 0);
    ASSERT_EQ(last, kRounds);
    for (uint32_t round = 1; round <= kRounds; ++round) {
        int64_t committed = 0;
        ASSERT_EQ(read(times[0], &committed, sizeof committed),
                  static_cast<ssize_t>(sizeof committed));
        EXPECT_LT(seen[round] - committed, 35'000'000) << "round " << round;
    }
    ::close(times[0]);
    ::close(times[1]);
}

// The writer's workload, generated identically by the child and by the checking
// parent: unit n is a single insert, update or delete, or a small transaction.
struct Workload {
    explicit Workload(uint32_t seed) : rng(seed) {}
    std::mt19937 rng;
    std::map<int32_t, std::string> model;
    int32_t nextId = 100;
    bool extraIndex = false;  // key 5 on the payload exists

    struct Op {
        int kind;  // 0 insert, 1 update, 2 delete, 3 create or drop key 5
        int32_t id;
        std::string record;
    };
    std::vector<Op> nextUnit() {
        std::vector<Op> ops;
        if (rng() % 40 == 0) return {Op{3, 0, std::string()}};
        int count = rng() % 5 == 0 ? 1 + static_cast<int>(rng() % 4) : 1;
        std::map<int32_t, std::string> scratch = model;
        for (int i = 0; i < count; ++i) {
            Op op;
            op.kind = scratch.size() < 5 ? 0 : static_cast<int>(rng() % 3);
            if (op.kind == 0) {
                op.id = nextId++;
            } else {
                auto it = scratch.begin();
                std::advance(it, static_cast<long>(rng() % scratch.size()));
                op.id = it->first;
            }
            op.record = rec(op.id, rng());
            if (op.kind == 2)
                scratch.erase(op.id);
            else
                scratch[op.id] = op.record;
            ops.push_back(op);
        }
        return ops;
    }
    void apply(const std::vector<Op>& ops) {
        for (const Op& op : ops) {
            if (op.kind == 3)
                extraIndex = !extraIndex;
            else if (op.kind == 2)
                model.erase(op.id);
            else
                model[op.id] = op.record;
        }
    }
};

int runWriter(const std::string& path, uint32_t seed, int reportFd) {
    PositionBlock b;
    if (open(b, path) != 0) return 1;
    Workload w(seed);
    for (uint32_t unit = 1;; ++unit) {
        auto ops = w.nextUnit();
        unsigned int len = 0;
        bool txn = ops.size() > 1;
        if (txn && call(BTR_BEGIN_TRANSACTION, b, nullptr, len, nullptr, 0, 0) != 0) return 2;
        for (auto& op : ops) {
            std::string r = op.record;
            if (op.kind == 3) {
                auto spec = segmentBlocks({{5, 4, BTR_KEY_DUPLICATES | BTR_KEY_MODIFIABLE, 0}}, 0);
                unsigned int specLen = static_cast<unsigned int>(spec.size());
                int s = w.extraIndex ? call(BTR_DROP_INDEX, b, nullptr, len, nullptr, 0,
                                            static_cast<signed char>(0x80 | 5))
                                     : call(BTR_CREATE_INDEX, b, spec.data(), specLen, nullptr, 0,
                                            static_cast<signed char>(0x80 | 5));
                if (s != 0) {
                    std::fprintf(stderr, "index change failed with status %d\n", s);
                    return 8;
                }
            } else if (op.kind == 0) {
                if (insert(b, r) != 0) return 3;
            } else {
                if (get(BTR_GET_EQUAL, b, 0, idKey(op.id)).status != 0) return 4;
                if ((op.kind == 1 ? update(b, r) : remove(b)) != 0) return 5;
            }
        }
        if (txn && call(BTR_END_TRANSACTION, b, nullptr, len, nullptr, 0, 0) != 0) return 6;
        w.apply(ops);
        if (write(reportFd, &unit, 4) != 4) return 7;
    }
}

std::map<int32_t, std::string> fileContents(const std::string& path) {
    std::map<int32_t, std::string> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM btr_record", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string d(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                      static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        int32_t id;
        std::memcpy(&id, d.data(), 4);
        out[id] = d;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

TEST(KillTest, AWriterKilledAtRandomLeavesEveryAcknowledgedUnit) {
    std::string dir = scratchDir("kill");
    std::mt19937 rng(2024);
    for (int round = 0; round < 60; ++round) {
        std::string path = dir + "/k" + std::to_string(round) + ".btr";
        ASSERT_EQ(
            create(path, fileSpec(kRecLen, {{{1, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_MODIFIABLE,
                                              BTR_TYPE_INTEGER}},
                                            {{5, 4, BTR_KEY_DUPLICATES | BTR_KEY_MODIFIABLE, 0}}})),
            0);
        uint32_t seed = rng();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The writer's diagnostics (a sanitizer report, say) go to a file: a report
        // cut short by the kill still shows up there.
        std::string errors = path + ".stderr";
        pid_t child = fork();
        if (child == 0) {
            ::close(fds[0]);
            int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) dup2(fd, 2);
            _exit(runWriter(path, seed, fds[1]));
        }
        ::close(fds[1]);
        usleep(20000 + rng() % 200000);
        kill(child, SIGKILL);
        uint32_t acknowledged = 0, unit = 0;
        while (read(fds[0], &unit, 4) == 4) acknowledged = unit;
        ::close(fds[0]);
        int code = waitFor(child);
        std::ifstream errorText(errors);
        std::string diagnostics((std::istreambuf_iterator<char>(errorText)),
                                std::istreambuf_iterator<char>());
        ASSERT_EQ(code, 100 + SIGKILL) << "writer failed with " << code << ": " << diagnostics;
        EXPECT_EQ(diagnostics.find("ERROR"), std::string::npos) << diagnostics;
        EXPECT_EQ(diagnostics.find("runtime error"), std::string::npos) << diagnostics;
        ASSERT_EQ(checkInvariants(path), "") << "round " << round;
        Workload replay(seed);
        for (uint32_t u = 0; u < acknowledged; ++u) replay.apply(replay.nextUnit());
        auto contents = fileContents(path);
        bool matches = contents == replay.model;
        if (!matches) {
            replay.apply(replay.nextUnit());  // the unit in flight may have committed
            matches = contents == replay.model;
        }
        size_t differing = 0;
        for (const auto& [id, data] : contents)
            differing += replay.model.count(id) && replay.model[id] == data ? 0 : 1;
        EXPECT_TRUE(matches) << "round " << round << " after " << acknowledged << " units: file "
                             << contents.size() << " records, model " << replay.model.size()
                             << ", differing " << differing;
        // The file opens and is usable through the engine.
        PositionBlock b;
        ASSERT_EQ(open(b, path), 0);
        std::string r = rec(1, 1);
        EXPECT_EQ(insert(b, r), 0);
        close(b);
    }
}

}  // namespace
}  // namespace kvx::enginetest
