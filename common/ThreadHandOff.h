// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tervalo {

// Qt hands a queued call, and a finished thread, to another thread through
// its own locks. Debian's Qt is not built for ThreadSanitizer, which so never
// sees them and takes every such hand-over for a race. These tell it what Qt
// guarantees; in any other build they are nothing.
inline void handOffRelease([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void handOffAcquire([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// Marks a call handed to another thread. Each time it is copied or moved (into
// the queued event, the last time) it says that everything this thread wrote
// so far is handed over; the call takes it over before it runs.
class HandOffToken
{
  public:
    HandOffToken() = default;
    HandOffToken(const HandOffToken&) { handOffRelease(this); }
    HandOffToken(HandOffToken&&) noexcept { handOffRelease(this); }
    HandOffToken& operator=(const HandOffToken&) = delete;
    HandOffToken& operator=(HandOffToken&&) = delete;
    ~HandOffToken() = default;

    void takeOver() const { handOffAcquire(this); }
};

template <typename Call> struct HandedOffCall
{
    Call call;
    HandOffToken token; // after the call: copied last, so that its mark covers the call

    void operator()()
    {
        token.takeOver();
        call();
    }
};

template <typename Call> HandedOffCall<std::decay_t<Call>> handedOff(Call&& call)
{
    return {std::forward<Call>(call), {}};
}

// Calls `call` on the thread of `receiver`, after everything this thread did
// before the call was queued.
template <typename Call> void callQueued(QObject* receiver, Call&& call)
{
    QMetaObject::invokeMethod(receiver, handedOff(std::forward<Call>(call)), Qt::QueuedConnection);
}

} // namespace tervalo
