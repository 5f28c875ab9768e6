#pragma once
// The client's reader: reads one whole record at a time from the server connection and hands
// it to the main thread, waiting until it has been handled there.
#include "netrecord.h"

#include <QThread>

#include <atomic>
#include <memory>

class TcpConnection;

namespace CliMainForm {

class TClientLink;
class TfmMain;

class TClientHandleThread : public QThread {
    Q_OBJECT
public:
    // The reader frees itself when its loop has ended; nobody else frees it.
    TClientHandleThread(std::shared_ptr<TClientLink> link, std::shared_ptr<TcpConnection> connection);

    // The record last read; written by the reader, read by HandleRecord while the reader waits.
    TNetRecord Received;

    // From any thread: the reader ends without a lost-connection reaction.
    void Stop();
    // Main thread: acts on Received. Throws Exception when the record cannot take effect.
    void HandleRecord(TfmMain& form);

protected:
    // The read loop.
    void run() override;

private:
    std::shared_ptr<TClientLink> link_;
    std::shared_ptr<TcpConnection> connection_;
    std::atomic<bool> stopRequested_{false};
};

} // namespace CliMainForm
