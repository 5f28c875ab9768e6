#include "ClientLink.h"

#include "CliMainForm.h"
#include "ClientHandleThread.h"
#include "ClientSettings.h"
#include "exception.h"
#include "netrecord.h"
#include "tcpconnection.h"
#include "threadhandover.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <exception>
#include <unistd.h>

namespace CliMainForm {
namespace {

// What work handed over to the main thread and back is ordered by (see threadhandover.h).
const char mainThreadHandOver = 0;

QString localHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

} // namespace

TClientLink::TClientLink(TfmMain* form) : mainThreadContext_(new QObject), form_(form) {}

TClientLink::~TClientLink()
{
    // The last holder may be a reader that is just ending.
    mainThreadContext_->deleteLater();
}

bool TClientLink::ConnectToServer()
{
    for (int n = ReconnectAttempts; n >= 0; --n) {
        {
            std::lock_guard lock(mutex_);
            if (closing_)
                return false;
            if (connection_ && connection_->Connected())
                return true;
        }
        try {
            ++attempts_;
            ConnectAndRegister();
            return true;
        } catch (const std::exception&) {
            // Attempts are counted, not logged; the caller logs the final failure.
        }
        if (!PauseBeforeNextAttempt())
            return false;
    }
    return false;
}

void TClientLink::ConnectAndRegister()
{
    if (ServerName.isEmpty())
        throw Exception(QStringLiteral("No server name"));
    std::shared_ptr<TcpConnection> connection = TcpConnection::Connect(ServerName, ServerPort);
    auto* reader = new TClientHandleThread(shared_from_this(), connection);
    // A reader started by a reconnecting reader still belongs to the main thread, which frees it.
    if (reader->thread() != mainThreadContext_->thread())
        reader->moveToThread(mainThreadContext_->thread());
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            connection->Close();
            delete reader;
            throw Exception(QStringLiteral("The client is closing"));
        }
        connection_ = connection;
        reader_ = reader;
        registering_ = reader;
        reader->start();
    }
    try {
        SendCommand(QString::fromLatin1(NetCommand::Register), ClientName);
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            // The reader started for this attempt ends without a reaction, even when its read
            // failed at the same moment: it waits for this outcome before it reacts. (A reader
            // no longer referenced was stopped already and may be gone.)
            if (reader_ == reader) {
                reader->Stop();
                reader_ = nullptr;
            }
            if (connection_ == connection)
                connection_.reset();
            registering_ = nullptr;
        }
        wake_.notify_all();
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        registering_ = nullptr;
    }
    wake_.notify_all();
}

void TClientLink::AwaitRegistration(const TClientHandleThread* reader)
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return registering_ != reader || closing_; });
}

void TClientLink::SendCommand(const QString& command, const QString& text)
{
    std::shared_ptr<TcpConnection> connection;
    {
        std::lock_guard lock(mutex_);
        connection = connection_;
    }
    if (!connection || !connection->Connected())
        throw Exception(QStringLiteral("Not connected"));
    TNetRecord record;
    record.Command.setText(command);
    record.Sender.setText(localHostName());
    record.Text.setText(text);
    record.Target.setText(QString::fromLatin1(ServerSender));
    record.ClientId.setText(ClientName);
    const QByteArray bytes = record.toBytes();
    if (!connection->WriteAll(bytes.constData(), static_cast<size_t>(bytes.size())))
        throw Exception(QStringLiteral("Connection closed gracefully."));
}

bool TClientLink::PauseBeforeNextAttempt()
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(Timings().ReconnectPauseMs), [this] { return closing_; });
}

bool TClientLink::ClearClientHandleThread()
{
    std::lock_guard lock(mutex_);
    const bool wasSet = reader_ != nullptr;
    reader_ = nullptr;
    return wasSet;
}

bool TClientLink::HasClientHandleThread() const
{
    std::lock_guard lock(mutex_);
    return reader_ != nullptr;
}

void TClientLink::StopClientThread()
{
    std::lock_guard lock(mutex_);
    // A referenced reader is still running: it ends (and frees itself) only after it was
    // stopped here or its reference was cleared by the lost-connection reaction.
    if (reader_)
        reader_->Stop();
    reader_ = nullptr;
}

void TClientLink::Shutdown()
{
    StopClientThread();
    std::lock_guard lock(mutex_);
    closing_ = true;
    form_ = nullptr;
    if (connection_)
        connection_->Close();
    connection_.reset();
    wake_.notify_all();
}

bool TClientLink::Closing() const
{
    std::lock_guard lock(mutex_);
    return closing_;
}

bool TClientLink::RunOnMainThread(const std::function<void(TfmMain&)>& work)
{
    bool ran = false;
    std::exception_ptr error;
    auto onMainThread = [&] {
        HandOverAcquire(&mainThreadHandOver);
        if (form_) {
            ran = true;
            try {
                work(*form_);
            } catch (...) {
                error = std::current_exception();
            }
        }
        HandOverRelease(&mainThreadHandOver);
    };
    if (QThread::currentThread() == mainThreadContext_->thread()) {
        onMainThread();
    } else {
        HandOverRelease(&mainThreadHandOver);
        QMetaObject::invokeMethod(mainThreadContext_, onMainThread, Qt::BlockingQueuedConnection);
        HandOverAcquire(&mainThreadHandOver);
    }
    if (error)
        std::rethrow_exception(error);
    return ran;
}

void TClientLink::ConnectionLost()
{
    if (!RunOnMainThread([](TfmMain& form) { form.ClientDisconnected(); }))
        return;
    if (ConnectToServer())
        return;
    RunOnMainThread([](TfmMain& form) { form.ReportConnectFailure(); });
}

} // namespace CliMainForm
