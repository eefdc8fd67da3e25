#include "Corvalo/MutexLock.h"

#include <cstdio>

#include "Corvalo/FatalError.h"

namespace corvalo {

MutexLock::MutexLock() {
    if (pthread_mutex_init(&mutex_, nullptr) != 0) {
        fatalError("Lock creation catastrophically failed");
    }
}

MutexLock::~MutexLock() {
    if (pthread_mutex_destroy(&mutex_) != 0) {
        std::fputs("Failed to destroy mutex lock.\n", stdout);
        std::fflush(stdout);
    }
}

// The results of lock and unlock are not acted on: with default attributes they fail only on
// misuse (a second lock by the holder, an unlock by another thread), which is the caller's fault.
void MutexLock::lock() { pthread_mutex_lock(&mutex_); }

void MutexLock::unlock() { pthread_mutex_unlock(&mutex_); }

}  // namespace corvalo
