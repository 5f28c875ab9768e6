#pragma once
// The server's record of every open connection and the locked list that holds them.
#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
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
