#pragma once
// The server's record of every open connection and the locked list that holds them.
#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

class TcpPeer;
struct TNetRecord;

// One open connection. Created by the connection's thread when it opens and freed by the
// same thread when it ends, after it has left the list; other threads use it only while
// they hold the list's lock and the entry is in the list.
struct TClientEntry {
    static constexpr int PeerIPLength = 20;

    QString PeerIP;         // the peer's dotted address, cut to 20 characters
    QDateTime ConnectTime;  // when the connection was accepted
    QDateTime LastActivity; // when its last record arrived (written by its own thread)
    TcpPeer* Thread = nullptr;
    QString Name;        // registered client name; written only under the list's lock
    uint64_t Serial = 0; // unique for each connection, never reused

    // Writes one whole record to this client under the connection's write lock, within the
    // connection's write time limit or by the deadline given; throws Exception when the
    // connection is closed or fails (a write that misses its limit or deadline closes it).
    void Write(const char* bytes, size_t size) const;
    void Write(const TNetRecord& record) const;
    void Write(const char* bytes, size_t size, std::chrono::steady_clock::time_point deadline) const;
    void Write(const TNetRecord& record, std::chrono::steady_clock::time_point deadline) const;
};

class TClientList {
public:
    // The list with its lock held for as long as this object lives.
    class Locked {
    public:
        explicit Locked(TClientList& list) : lock_(list.mutex_), entries_(list.entries_) {}
        Locked(TClientList& list, std::chrono::milliseconds wait) : lock_(list.mutex_, wait), entries_(list.entries_) {}
        bool Owns() const { return lock_.owns_lock(); }
        std::vector<TClientEntry*>& Entries() { return entries_; }
        // True when this very connection's entry is still in the list: compared by address
        // and serial, so an entry freed meanwhile (whose address may be reused) never matches
        // and is never dereferenced.
        bool Holds(const TClientEntry* entry, uint64_t serial) const;

    private:
        std::unique_lock<std::timed_mutex> lock_;
        std::vector<TClientEntry*>& entries_;
    };

    Locked LockList() { return Locked(*this); }
    // The list with its lock, or nothing when another thread held the lock for all of `wait`
    // (a walk may hold it for up to a record write's time limit).
    std::optional<Locked> TryLockList(std::chrono::milliseconds wait);
    void Add(TClientEntry* entry);
    void Remove(TClientEntry* entry);
    int Count();

private:
    std::timed_mutex mutex_;
    std::vector<TClientEntry*> entries_;
};

// The writes of one walk over the client list, all due by one deadline set when the walk
// starts: however many clients have stopped reading, the walk's writes take one write time
// limit together at most. A client whose record has not gone out by then has its connection
// closed, which its own thread then ends and logs; one whose socket takes the record at once
// is served even after the deadline.
class TClientWalk {
public:
    using Clock = std::chrono::steady_clock;

    explicit TClientWalk(std::chrono::milliseconds limit) : deadline_(Clock::now() + limit) {}
    Clock::time_point Deadline() const { return deadline_; }

    // The list with its lock, waited for until the deadline at most; nothing when another
    // thread held it all that time.
    std::optional<TClientList::Locked> Lock(TClientList& list) const;

    // Writes one record to `to` by the deadline; throws as TClientEntry::Write does.
    template <class... Record>
    void Write(const TClientEntry& to, const Record&... record) const
    {
        to.Write(record..., deadline_);
    }
    // As Write, for a walk that goes on past a client that fails: false when the write
    // failed, whose error the walk keeps when it is its first.
    template <class... Record>
    bool Serve(const TClientEntry& to, const Record&... record)
    {
        try {
            Write(to, record...);
            return true;
        } catch (const std::exception&) {
            if (!firstFailure_)
                firstFailure_ = std::current_exception();
            return false;
        }
    }
    // Throws the first error that Serve kept, if any.
    void ThrowFirstFailure() const
    {
        if (firstFailure_)
            std::rethrow_exception(firstFailure_);
    }

private:
    Clock::time_point deadline_;
    std::exception_ptr firstFailure_;
};
