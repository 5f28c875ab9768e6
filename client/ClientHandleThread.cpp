#include "ClientHandleThread.h"

#include "CliMainForm.h"
#include "ClientLink.h"
#include "ClientSettings.h"
#include "atomicfile.h"
#include "dialogmainform.h"
#include "exception.h"
#include "inifile.h"
#include "tcpconnection.h"

namespace CliMainForm {

TClientHandleThread::TClientHandleThread(std::shared_ptr<TClientLink> link, std::shared_ptr<TcpConnection> connection)
    : link_(std::move(link)), connection_(std::move(connection))
{}

void TClientHandleThread::Stop()
{
    stopRequested_ = true;
    connection_->Close();
}

void TClientHandleThread::run()
{
    bool lost = false;
    char buffer[TNetRecord::Size];
    while (!stopRequested_) {
        if (!connection_->ReadExactly(buffer, sizeof buffer)) {
            lost = true;
            break;
        }
        Received = TNetRecord::decode(buffer);
        try {
            if (!link_->RunOnMainThread([this](TfmMain& form) { HandleRecord(form); }))
                break; // the window is gone: the program is ending
        } catch (const std::exception&) {
            // A record that could not take effect ends the connection like a read error.
            lost = true;
            break;
        }
    }
    connection_->Close();
    if (lost)
        link_->AwaitRegistration(this);
    // Closed by the program itself (at its end, or after a failed registration): no reaction.
    if (lost && !stopRequested_ && !link_->Closing())
        link_->ConnectionLost();
}

void TClientHandleThread::HandleRecord(TfmMain& form)
{
    const TNetRecord& record = Received;
    emit form.RecordArrived(record.Command.text());
    if (record.Command == NetCommand::DisplayType) {
        const QString text = record.Text.text();
        int displayType = 0;
        if (!parseIniInteger(text, displayType))
            throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
        CurrentDisplayType = displayType;
        form.AddLog(QStringLiteral("DisplayKind= ") + QString::number(displayType));
        // Replaced as a whole, so that a crash never leaves half a layout behind.
        ReplaceFileAtomically(LayoutFileName(), QByteArray(record.Data, TNetRecord::DataSize));
        LayoutPending = true;
        emit form.LayoutStored(displayType);
    } else if (record.Command == NetCommand::Kick) {
        form.Terminate();
    } else if (record.Command == NetCommand::Message) {
        form.AddLog(record.Sender.text() + QStringLiteral(": ") + record.Text.text());
    } else if (record.Command == NetCommand::Dialog) {
        form.AddLog(QLatin1Char('"') + record.Sender.text() + QStringLiteral("\" sends you this message:\r")
                    + record.Text.text());
    } else {
        form.AddLog(QStringLiteral("Unknown command \"") + record.Command.text()
                    + QStringLiteral("\" containing this message:\r") + record.Text.text());
    }
}

} // namespace CliMainForm
