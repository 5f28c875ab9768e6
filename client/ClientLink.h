#pragma once
// The client's side of its one server connection, shared by the main window and its readers:
// the connection run with its attempts and pauses, the reference to the running reader, the
// hand-over of work to the main thread, and the end of it all when the window goes.
//
// The window and every reader hold the link, so a reader that is still finishing after the
// window is gone never touches a freed window: work handed to the main thread runs only while
// the window exists.
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TcpConnection;

namespace CliMainForm {

class TfmMain;
class TClientHandleThread;

class TClientLink : public std::enable_shared_from_this<TClientLink> {
public:
    // Created on the main thread by the window it serves.
    explicit TClientLink(TfmMain* form);
    ~TClientLink();
    TClientLink(const TClientLink&) = delete;
    TClientLink& operator=(const TClientLink&) = delete;

    // One connection run, on any thread: up to ReconnectAttempts + 1 attempts, each failure
    // followed by the reconnect pause. True when connected and registered (or already up).
    bool ConnectToServer();
    // Sends one record signed with this computer's name to the server; throws Exception when
    // there is no connection or the write fails.
    void SendCommand(const QString& command, const QString& text);

    // Clears the reference to the running reader; true when one was set.
    bool ClearClientHandleThread();
    bool HasClientHandleThread() const;
    // Tells the running reader to stop (its end is then no lost connection) and clears the
    // reference.
    void StopClientThread();
    // Main thread, at the window's end: forgets the window, stops the reader, closes the
    // connection and abandons a connection run under way. Nothing of this is a lost connection.
    void Shutdown();
    bool Closing() const;
    // Connection attempts made since the window was created, successful or not.
    int ConnectionAttempts() const { return attempts_; }

    // Runs the work on the main thread with the window and waits for it; an exception raised
    // there is thrown here. False (and nothing run) when the window is gone.
    bool RunOnMainThread(const std::function<void(TfmMain&)>& work);

    // Called by a reader whose read failed, before it decides whether that was a lost
    // connection: waits while the registration on its connection is still being written, since
    // a registration that fails stops the reader and its end is then no lost connection.
    void AwaitRegistration(const TClientHandleThread* reader);

    // Called by a reader whose connection was lost (not stopped): the lost-connection reaction,
    // its main-thread steps handed over, its connection attempts on the calling reader.
    void ConnectionLost();

private:
    void ConnectAndRegister();
    // False when the pause was cut short because the window is going.
    bool PauseBeforeNextAttempt();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool closing_ = false;
    std::atomic<int> attempts_{0};
    TClientHandleThread* reader_ = nullptr;
    // The reader whose connection is being registered, until the registration has come out.
    const TClientHandleThread* registering_ = nullptr;
    std::shared_ptr<TcpConnection> connection_;
    // Lives on the main thread; the target of the hand-over.
    QObject* mainThreadContext_;
    // Read and cleared on the main thread only.
    TfmMain* form_;
};

} // namespace CliMainForm
