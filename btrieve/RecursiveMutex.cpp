// RecursiveMutex over a pthread recursive mutex, with the owner and count kept
// beside it so a release by a stranger can be refused.
#include "btrieve/RecursiveMutex.h"

namespace kvx {

RecursiveMutex::RecursiveMutex() : created_(false), ownershipCount_(0), owner_(std::thread::id()) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return;
    if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0)
        created_ = pthread_mutex_init(&semaphore_, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
}

RecursiveMutex::~RecursiveMutex() {
    while (release()) {
    }
    if (created_) pthread_mutex_destroy(&semaphore_);
}

bool RecursiveMutex::request() {
    if (!created_) return false;
    if (pthread_mutex_lock(&semaphore_) != 0) return false;
    owner_.store(std::this_thread::get_id());
    ownershipCount_.fetch_add(1);
    return true;
}

bool RecursiveMutex::release() {
    if (heldByCaller() == 0) return false;
    // Only the owner gets here, so nobody else changes the count meanwhile.
    if (ownershipCount_.fetch_sub(1) == 1) owner_.store(std::thread::id());
    pthread_mutex_unlock(&semaphore_);
    return true;
}

int RecursiveMutex::heldByCaller() const {
    if (owner_.load() != std::this_thread::get_id()) return 0;
    return ownershipCount_.load();
}

}  // namespace kvx
