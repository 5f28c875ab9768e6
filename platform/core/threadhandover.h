#pragma once
// Marks a hand-over between threads whose order Qt's event queue provides (a queued or
// blocking-queued call), for the thread sanitizer. Qt is not built with the sanitizer, so the
// order its queue gives is invisible to it, and every value handed over would be reported as a
// race. The thread that hands over calls HandOverRelease(token) before it posts; the thread that
// takes over calls HandOverAcquire(token) before it reads. Without the sanitizer both do nothing.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

inline void HandOverRelease([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void HandOverAcquire([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}
