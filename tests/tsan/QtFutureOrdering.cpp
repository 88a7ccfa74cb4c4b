// Preloaded into the tests the tsan preset runs. Qt comes uninstrumented, and a QtConcurrent task
// hands its inputs and results over through Qt's own futex-based mutexes, which ThreadSanitizer
// cannot see: every result read on the main thread would look unordered with the task that wrote
// it. These wrappers of the QFutureInterfaceBase members that our code calls (from Qt's inline
// templates) tell the sanitizer about the order Qt already guarantees, keyed by the future's
// shared result store, and then call Qt's own function.
#include <QFutureInterfaceBase>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace {

// Qt's own definition of a member this file replaces, called with the object as its first
// argument, as the platform's C++ ABI passes it.
template <class Function>
Function real(const char* mangledName)
{
    void* symbol = dlsym(RTLD_NEXT, mangledName);
    if (symbol == nullptr) {
        std::fprintf(stderr, "QtFutureOrdering: Qt has no %s\n", mangledName);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

using Base = QFutureInterfaceBase;

// One key per future, shared by every copy of it: its result store.
QtPrivate::ResultStoreBase* keyOf(const Base* future)
{
    static const auto store = real<const QtPrivate::ResultStoreBase& (*)(const Base*)>(
        "_ZNK20QFutureInterfaceBase15resultStoreBaseEv");
    return const_cast<QtPrivate::ResultStoreBase*>(&store(future));
}

} // namespace

// The thread that starts a task has prepared its inputs.
void QFutureInterfaceBase::reportStarted()
{
    static const auto qt = real<void (*)(Base*)>("_ZN20QFutureInterfaceBase13reportStartedEv");
    __tsan_release(keyOf(this));
    qt(this);
}

// The task asks this first, before it reads its inputs.
bool QFutureInterfaceBase::isCanceled() const
{
    static const auto qt = real<bool (*)(const Base*)>("_ZNK20QFutureInterfaceBase10isCanceledEv");
    __tsan_acquire(keyOf(this));
    return qt(this);
}

// The task has stored a result.
void QFutureInterfaceBase::reportResultsReady(int beginIndex, int endIndex)
{
    static const auto qt = real<void (*)(Base*, int, int)>("_ZN20QFutureInterfaceBase18reportResultsReadyEii");
    __tsan_release(keyOf(this));
    qt(this, beginIndex, endIndex);
}

// The task is done with everything it touched.
void QFutureInterfaceBase::reportFinished()
{
    static const auto qt = real<void (*)(Base*)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    __tsan_release(keyOf(this));
    qt(this);
}

// Whoever reads the results comes after the task that wrote them.
QtPrivate::ResultStoreBase& QFutureInterfaceBase::resultStoreBase()
{
    auto* store = keyOf(this);
    __tsan_acquire(store);
    return *store;
}

const QtPrivate::ResultStoreBase& QFutureInterfaceBase::resultStoreBase() const
{
    auto* store = keyOf(this);
    __tsan_acquire(store);
    return *store;
}

bool QFutureInterfaceBase::isFinished() const
{
    static const auto qt = real<bool (*)(const Base*)>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    bool finished = qt(this);
    __tsan_acquire(keyOf(this));
    return finished;
}

// A shared reference count: each copy that lets go has finished with the results, and the last
// one, which destroys them, comes after all the others.
bool QFutureInterfaceBase::derefT() const noexcept
{
    static const auto qt = real<bool (*)(const Base*)>("_ZNK20QFutureInterfaceBase6derefTEv");
    auto* key = keyOf(this);
    __tsan_release(key);
    bool stillShared = qt(this);
    if (!stillShared)
        __tsan_acquire(key);
    return stillShared;
}
