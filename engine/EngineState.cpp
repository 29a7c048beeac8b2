// EngineState: the handle table, process files and record-lock bookkeeping, and the
// fork handlers that make a child unable to use its parent's handles.
#include "engine/EngineState.h"

#include <pthread.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace kvx::engine {

namespace {

constexpr char kMagic[4] = {'L', 'B', 'T', 'C'};

uint64_t randomCheckValue() {
    uint64_t v = 0;
    ssize_t got = getrandom(&v, sizeof v, 0);
    if (got != static_cast<ssize_t>(sizeof v)) {
        // The kernel's source is always available on Linux; this only guards a
        // broken environment: still never zero.
        v = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
            reinterpret_cast<uintptr_t>(&v);
    }
    return v ? v : 1;
}

constexpr int64_t kSnapshotLifetimeNs =
    std::chrono::duration_cast<std::chrono::nanoseconds>(Engine::kSnapshotLifetime).count();

int64_t coarseNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The coarse clock shows the time of the last clock tick, so it lags the true
// time by less than its resolution. That resolution is the margin a snapshot's
// coarse age must keep from the bound; a clock coarser than a quarter of the
// bound is not used (-1).
int64_t coarseMargin() {
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) != 0) return -1;
    int64_t ns = static_cast<int64_t>(res.tv_sec) * 1000000000 + res.tv_nsec;
    return ns > 0 && ns <= kSnapshotLifetimeNs / 4 ? ns : -1;
}

// SQLite keeps per-file lock bookkeeping in process memory, which a child
// inherits. Ending every read snapshot before the fork means the child inherits
// no read locks it does not really hold when it opens the file anew.
void forkPrepare() {
    Engine& e = Engine::instance();
    e.mutex.lock();
    e.endAllSnapshots();
}
void forkParent() {
    Engine::instance().mutex.unlock();
}
void forkChild() {
    Engine& e = Engine::instance();
    e.forgetEverythingAfterFork();
    e.mutex.unlock();
}

}  // namespace

Engine& Engine::instance() {
    static Engine* engine = new Engine();  // never destroyed: calls may come from exit handlers
    return *engine;
}

Engine::Engine()
    : slots_(kSlots), pid_(static_cast<int32_t>(getpid())), coarseMarginNs_(coarseMargin()) {
    pthread_atfork(forkPrepare, forkParent, forkChild);
}

Handle* Engine::handleForBlock(const void* positionBlock) {
    if (!positionBlock) return nullptr;
    const auto* p = static_cast<const unsigned char*>(positionBlock);
    if (std::memcmp(p, kMagic, 4) != 0) return nullptr;
    uint32_t slot;
    uint64_t check;
    int32_t pid;
    std::memcpy(&slot, p + 4, 4);
    std::memcpy(&check, p + 8, 8);
    std::memcpy(&pid, p + 16, 4);
    if (slot >= static_cast<uint32_t>(kSlots)) return nullptr;
    Slot& s = slots_[slot];
    if (!s.used || s.check != check || pid != pid_) return nullptr;
    return s.handle.get();
}

Handle* Engine::allocateHandle(ProcessFile* file, void* positionBlock) {
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[static_cast<size_t>(i)];
        if (s.used) continue;
        s.used = true;
        s.check = randomCheckValue();
        s.handle = std::make_unique<Handle>();
        s.handle->slot = i;
        s.handle->file = file;
        auto* p = static_cast<unsigned char*>(positionBlock);
        std::memset(p, 0, 128);
        std::memcpy(p, kMagic, 4);
        uint32_t slot = static_cast<uint32_t>(i);
        std::memcpy(p + 4, &slot, 4);
        std::memcpy(p + 8, &s.check, 8);
        std::memcpy(p + 16, &pid_, 4);
        return s.handle.get();
    }
    return nullptr;
}

void Engine::freeHandle(Handle* handle, void* positionBlock) {
    Slot& s = slots_[static_cast<size_t>(handle->slot)];
    s.used = false;
    s.check = 0;
    s.handle.reset();
    if (positionBlock) std::memset(positionBlock, 0, 20);
}

ProcessFile* Engine::findFile(dev_t device, ino_t inode) {
    for (auto& f : files_) {
        if (f->device == device && f->inode == inode) return f.get();
    }
    return nullptr;
}

ProcessFile* Engine::addFile(std::unique_ptr<ProcessFile> file) {
    files_.push_back(std::move(file));
    return files_.back().get();
}

void Engine::removeFile(ProcessFile* file) {
    joinedFiles.erase(std::remove(joinedFiles.begin(), joinedFiles.end(), file), joinedFiles.end());
    auto it = std::find_if(files_.begin(), files_.end(),
                           [file](const auto& f) { return f.get() == file; });
    if (it == files_.end()) return;
    for (auto& [pos, holders] : file->recordLocks) file->lock.unlockRecord(pos);
    file->store.reset();  // closes the connection before the lock file lets go
    file->lock.close();
    files_.erase(it);
}

std::vector<Handle*> Engine::handlesOf(const ProcessFile* file) {
    std::vector<Handle*> out;
    for (Slot& s : slots_) {
        if (s.used && s.handle->file == file) out.push_back(s.handle.get());
    }
    return out;
}

int Engine::lockRecord(Handle& handle, int64_t pos, bool multiple) {
    Cursor& c = handle.cursor;
    if (multiple && c.hasSingleLock) return 93;
    if (!multiple && !c.multipleLocks.empty()) return 93;
    if (multiple && c.multipleLocks.count(pos)) return 0;
    if (!multiple && c.hasSingleLock && c.singleLockPos == pos) return 0;
    ProcessFile& f = *handle.file;
    auto it = f.recordLocks.find(pos);
    if (it == f.recordLocks.end()) {
        LockFile::Result r = f.lock.lockRecord(pos);
        if (r == LockFile::Result::failed) return 2;
        if (r != LockFile::Result::ok) return 84;
        it = f.recordLocks.emplace(pos, std::multiset<int>()).first;
    }
    it->second.insert(handle.slot);
    if (multiple) {
        c.multipleLocks.insert(pos);
    } else {
        // A new single lock replaces the previous one once it is held.
        if (c.hasSingleLock) releaseRecordLock(handle, c.singleLockPos);
        c.hasSingleLock = true;
        c.singleLockPos = pos;
    }
    return 0;
}

void Engine::releaseRecordLock(Handle& handle, int64_t pos) {
    Cursor& c = handle.cursor;
    if (c.hasSingleLock && c.singleLockPos == pos) c.hasSingleLock = false;
    c.multipleLocks.erase(pos);
    ProcessFile& f = *handle.file;
    auto it = f.recordLocks.find(pos);
    if (it == f.recordLocks.end()) return;
    auto holder = it->second.find(handle.slot);
    if (holder != it->second.end()) it->second.erase(holder);
    if (it->second.empty()) {
        f.lock.unlockRecord(pos);
        f.recordLocks.erase(it);
    }
}

void Engine::releaseCursorLocks(Handle& handle) {
    Cursor& c = handle.cursor;
    if (c.hasSingleLock) releaseRecordLock(handle, c.singleLockPos);
    std::set<int64_t> multiple = c.multipleLocks;
    for (int64_t pos : multiple) releaseRecordLock(handle, pos);
}

void Engine::releaseLocksOnRecord(ProcessFile& file, int64_t pos) {
    for (Handle* h : handlesOf(&file)) {
        if ((h->cursor.hasSingleLock && h->cursor.singleLockPos == pos) ||
            h->cursor.multipleLocks.count(pos)) {
            releaseRecordLock(*h, pos);
        }
    }
}

void Engine::releaseAllProcessLocks() {
    for (Slot& s : slots_) {
        if (s.used) releaseCursorLocks(*s.handle);
    }
}

void Engine::snapshotStarted(ProcessFile& file) {
    file.snapshotOpen = true;
    file.snapshotStart = std::chrono::steady_clock::now();
    file.snapshotStartCoarse = coarseNanos();
    if (!timerRunning_) {
        // pthread_create reports failure as a value; without a timer no snapshot
        // may outlive its call, so the entry then ends them after every call.
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        timerRunning_ = pthread_create(&thread, &attr, snapshotTimerThread, nullptr) == 0;
        pthread_attr_destroy(&attr);
    }
}

// Coarse readings lag by less than the margin, so the true age is below the
// coarse age plus the margin: a snapshot counts as fresh only while that sum is
// within the bound (it ends up to one tick early, never late).
bool Engine::snapshotFresh(const ProcessFile& file) const {
    if (coarseMarginNs_ < 0)
        return std::chrono::steady_clock::now() - file.snapshotStart < kSnapshotLifetime;
    return coarseNanos() - file.snapshotStartCoarse + coarseMarginNs_ < kSnapshotLifetimeNs;
}

void Engine::endSnapshot(ProcessFile& file) {
    if (!file.snapshotOpen) return;
    file.snapshotOpen = false;
    if (!file.joined && file.store && file.store->inTransaction() &&
        file.store->commit() != StoreResult::ok) {
        file.store->rollback();
    }
}

void Engine::endAllSnapshots() {
    for (auto& f : files_) endSnapshot(*f);
}

// Sleeps until the oldest snapshot's bound, ends every snapshot past it, and
// stops once no snapshot is open. Holds the call mutex only while ending them.
void* Engine::snapshotTimerThread(void*) {
    snapshotTimer();
    return nullptr;
}

void Engine::snapshotTimer() {
    Engine& e = instance();
    auto deadline = std::chrono::steady_clock::now() + kSnapshotLifetime;
    for (;;) {
        std::this_thread::sleep_until(deadline);
        std::lock_guard<std::mutex> guard(e.mutex);
        auto now = std::chrono::steady_clock::now();
        bool any = false;
        deadline = now + kSnapshotLifetime;
        for (auto& f : e.files_) {
            if (!f->snapshotOpen) continue;
            auto ends = f->snapshotStart + kSnapshotLifetime;
            if (ends <= now) {
                e.endSnapshot(*f);
            } else {
                any = true;
                deadline = std::min(deadline, ends);
            }
        }
        if (!any) {
            e.timerRunning_ = false;
            return;
        }
    }
}

void Engine::forgetEverythingAfterFork() {
    timerRunning_ = false;  // the timer thread stayed with the parent
    pid_ = static_cast<int32_t>(getpid());
    for (Slot& s : slots_) {
        s.used = false;
        s.check = 0;
        s.handle.release();  // the parent's objects: leave them untouched
    }
    for (auto& f : files_) {
        if (f->store) f->store->abandon();
        f->lock.closeInherited();
        f.release();  // owned by the parent's memory image; never freed here
    }
    files_.clear();
    transactionActive = false;
    joinedFiles.clear();
}

}  // namespace kvx::engine
