// Helper process for the lock-wait tests: holds a record lock or an open
// transaction on a data file until a line arrives on standard input.
//
//   kvx_lock_holder record <file>       Get First with a single-record lock
//   kvx_lock_holder transaction <file>  Begin, then Update of the first record
//
// Prints "ready <status>" once the lock is held (status 0) or the attempt
// failed, then waits; at the line (or end of input) lets go and exits.
#include <cstdio>
#include <cstring>

#include "btrieve/EngineLibrary.h"

namespace {

constexpr std::uint16_t kSingleWaitLock = 100;

std::uint16_t engine(std::uint16_t operation, unsigned char* block, void* data, unsigned int length,
                     void* key, int keyNumber) {
    return kvx::callEngine(operation, block, data, &length, key, 255,
                           static_cast<std::int8_t>(keyNumber));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool transaction = std::strcmp(argv[1], "transaction") == 0;
    unsigned char block[128] = {};
    unsigned char name[256] = {};
    std::strncpy(reinterpret_cast<char*>(name), argv[2], 255);
    unsigned char record[4096] = {};
    unsigned char key[256] = {};
    using namespace kvx::btrop;

    std::uint16_t status =
        transaction ? engine(kBeginTransaction, block, nullptr, 0, nullptr, 0) : 0;
    if (status == 0) status = engine(kOpen, block, nullptr, 0, name, 0);
    unsigned int length = sizeof(record);
    if (status == 0)
        status = kvx::callEngine(transaction ? kGetFirst : kGetFirst + kSingleWaitLock, block,
                                 record, &length, key, 255, 0);
    // Rewriting the record unchanged makes the file join the transaction,
    // which holds the write lock until End.
    if (status == 0 && transaction) status = engine(kUpdate, block, record, length, key, 0);
    std::printf("ready %d\n", status);
    std::fflush(stdout);

    char line[16];
    if (!std::fgets(line, sizeof(line), stdin)) line[0] = 0;
    if (transaction) engine(kEndTransaction, block, nullptr, 0, nullptr, 0);
    engine(kClose, block, nullptr, 0, nullptr, 0);
    return status == 0 ? 0 : 1;
}
