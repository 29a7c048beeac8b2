// A recursive lock with strict ownership rules, used by BtrieveFile to
// serialize the engine calls on one file.
#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

namespace kvx {

// The owning thread may request again; each request needs one release.
// release() by a thread that is not the owner, or with nothing held, does
// nothing. Destruction first gives back every count the destroying thread
// still holds; destroying it while another thread holds it is a caller error.
// Not copyable.
class RecursiveMutex {
  public:
    RecursiveMutex();
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    // Waits without limit; false when the lock could not be taken (it was
    // never created, or the system refused another recursion level).
    bool request();
    // Gives back one count; false when the caller held nothing.
    bool release();

    // Counts the calling thread holds (0 for every other thread).
    int heldByCaller() const;

  private:
    pthread_mutex_t semaphore_ = PTHREAD_MUTEX_INITIALIZER;
    bool created_;
    std::atomic<int> ownershipCount_;
    std::atomic<std::thread::id> owner_;
};

}  // namespace kvx
