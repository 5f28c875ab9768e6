/*
 * Implements the client entries' record writes, which throw Exception naming the peer on any
 * failure, and the mutex-guarded list operations, whose timed locking lets a walk give up at its
 * deadline.
 */
#include "ClientList.h"

#include "exception.h"
#include "netrecord.h"
#include "tcpserver.h"

#include <algorithm>

namespace {

[[noreturn]] void throwClosed(const QString& peerIP)
{
    throw Exception(QStringLiteral("Connection to %1 closed").arg(peerIP));
}

// Sends the record's in-memory bytes as they are, TNetRecord::Size of them.
const char* recordBytes(const TNetRecord& record) { return reinterpret_cast<const char*>(&record); }

} // namespace

void TClientEntry::Write(const char* bytes, size_t size) const
{
    // An entry with no peer thread counts as closed, like a failed write.
    if (!Thread || !Thread->Connection().WriteAll(bytes, size))
        throwClosed(PeerIP);
}

void TClientEntry::Write(const TNetRecord& record) const { Write(recordBytes(record), TNetRecord::Size); }

void TClientEntry::Write(const char* bytes, size_t size, std::chrono::steady_clock::time_point deadline) const
{
    if (!Thread || !Thread->Connection().WriteAll(bytes, size, deadline))
        throwClosed(PeerIP);
}

void TClientEntry::Write(const TNetRecord& record, std::chrono::steady_clock::time_point deadline) const
{
    Write(recordBytes(record), TNetRecord::Size, deadline);
}

bool TClientList::Locked::Holds(const TClientEntry* entry, uint64_t serial) const
{
    if (!entry)
        return false;
    for (const TClientEntry* e : entries_)
        if (e == entry && e->Serial == serial)
            return true;
    return false;
}

std::optional<TClientList::Locked> TClientList::TryLockList(std::chrono::milliseconds wait)
{
    // The lock is tried in the constructor; an unowned result is dropped, so callers get either a
    // held lock or nothing.
    std::optional<Locked> locked(std::in_place, *this, wait);
    if (!locked->Owns())
        locked.reset();
    return locked;
}

std::optional<TClientList::Locked> TClientWalk::Lock(TClientList& list) const
{
    // Rounds up, so a deadline 0.3 ms away still waits 1 ms; a deadline already passed clamps to
    // zero, which makes a single attempt at the lock.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    return list.TryLockList(std::max(left, std::chrono::milliseconds(0)));
}

void TClientList::Add(TClientEntry* entry)
{
    std::lock_guard lock(mutex_);
    // Adding an entry that is already listed does nothing, so each entry appears once.
    if (std::find(entries_.begin(), entries_.end(), entry) == entries_.end())
        entries_.push_back(entry);
}

void TClientList::Remove(TClientEntry* entry)
{
    std::lock_guard lock(mutex_);
    std::erase(entries_, entry);
}

int TClientList::Count()
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}
