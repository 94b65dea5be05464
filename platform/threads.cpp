/*
 * Builds threads, events and locks on the C++ standard library. Each handle's impl points to a
 * heap object made by the start, create or init call and freed by the matching join or destroy,
 * which also nulls the pointer. The event and lock calls in between use impl unchecked, so a
 * handle must be created first and destroyed only when no thread still uses it.
 */
#include "platform/platform.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
struct ThreadImpl {
    std::thread thread;
    unsigned result = 0;
};
struct EventImpl {
    std::mutex mutex;
    std::condition_variable signal;
    bool set = false;
};
}  // namespace

bool ThreadStart(ThreadHandle* handle, ThreadRoutine routine, void* arg) {
    ThreadImpl* impl = new ThreadImpl;
    try {
        // The new thread writes its result into impl, so impl must stay alive until the join,
        // which also makes the result visible to the joiner.
        impl->thread = std::thread([impl, routine, arg] { impl->result = routine(arg); });
    } catch (...) {
        delete impl;
        // With a null handle, ThreadJoin returns 0 instead of waiting.
        handle->impl = nullptr;
        return false;
    }
    handle->impl = impl;
    return true;
}

unsigned ThreadJoin(ThreadHandle* handle) {
    ThreadImpl* impl = static_cast<ThreadImpl*>(handle->impl);
    if (!impl) return 0;
    if (impl->thread.joinable()) impl->thread.join();
    unsigned result = impl->result;
    delete impl;
    handle->impl = nullptr;
    return result;
}

void EventCreate(Event* event) { event->impl = new EventImpl; }

void EventDestroy(Event* event) {
    delete static_cast<EventImpl*>(event->impl);
    event->impl = nullptr;
}

void EventSet(Event* event) {
    EventImpl* impl = static_cast<EventImpl*>(event->impl);
    {
        std::lock_guard<std::mutex> guard(impl->mutex);
        impl->set = true;
    }
    impl->signal.notify_one();
}

void EventWait(Event* event) {
    EventImpl* impl = static_cast<EventImpl*>(event->impl);
    std::unique_lock<std::mutex> guard(impl->mutex);
    impl->signal.wait(guard, [impl] { return impl->set; });
    // Cleared under the mutex, so one waiter takes the signal; two sets before a wait count as
    // one.
    impl->set = false;
}

// Each lock in a cache line of its own: locks taken by different threads share no line.
struct alignas(64) LockImpl {
    std::recursive_mutex mutex;
};
static_assert(sizeof(LockImpl) % 64 == 0, "a lock fills whole cache lines");

// Locks are held for short updates: a brief spin before sleeping saves the wake-up of a sleeper.
constexpr int LOCK_SPINS = 256;

void LockInit(Lock* lock) { lock->impl = new LockImpl; }

void LockDestroy(Lock* lock) {
    delete static_cast<LockImpl*>(lock->impl);
    lock->impl = nullptr;
}

void LockEnter(Lock* lock) {
    std::recursive_mutex& mutex = static_cast<LockImpl*>(lock->impl)->mutex;
    for (int i = 0; i < LOCK_SPINS; i++) {
        if (mutex.try_lock()) return;
        CpuRelax();
    }
    mutex.lock();
}

void LockLeave(Lock* lock) { static_cast<LockImpl*>(lock->impl)->mutex.unlock(); }

void SleepMillis(int millis) { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); }

void YieldThread() { std::this_thread::yield(); }

int ProcessorCount() {
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown.
    return n ? static_cast<int>(n) : 1;
}
