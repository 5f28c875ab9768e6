#pragma once
// A display client under test: a program folder of its own in a temporary folder (Client.ini,
// the sample media in data/), short pauses and timers, a scripted server, and the client's
// main window created in the test process.
#include "CliMainForm.h"
#include "support_peer.h"
#include "support_scenario.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Client.ini with the server at the peer's port; each extra line is "Key=Value".
    void WriteSettings(const QStringList& extraLines = {});
    void WriteSettingsText(const QByteArray& iniText);
    // Creates the main window (which connects before it returns).
    void StartClient();
    void StopClient();

    QStringList LogLines() const;
    int CountLog(const QString& line) const;
    bool Logged(const QString& line) const { return CountLog(line) > 0; }

    // The registrations the peer received on its connection n.
    int Registrations(int connection) const;
    void SendDisplayType(int connection, const QString& text, const QByteArray& data);
    void Send(int connection, const QString& command, const QString& text);

    QString LayoutPath() const;
    QByteArray LayoutFileBytes() const;

    QTemporaryDir dir_;
    QString programFolder_;
    std::unique_ptr<TScriptedPeer> peer_;
    std::unique_ptr<CliMainForm::TfmMain> client_;
    QStringList errors_;

    // What the window reported on its observation points.
    int opened_ = 0;
    int rebuilt_ = 0;
    QList<int> rebuiltTypes_;

private:
    QByteArray savedConfigDirs_;
};

// A layout section as the server builds it for client "Client 1".
QByteArray LayoutText(int displayType, const QStringList& texts, const QString& picture = {},
                      const QString& video = {});
// The 1000 bytes of a record's Data holding the text.
QByteArray DataField(const QByteArray& text);
