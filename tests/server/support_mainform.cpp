/*
 * Drives the server main window for the tests: create builds it, with its work timer stopped
 * unless kept, and createProgramForms also fills the program's global form pointers, which destroy
 * frees and clears again; TearDown always runs destroy. start must follow create, connect and
 * registered use the port that start stored, and connect waits on the client list's count so that
 * later checks see the new entry.
 */
#include "support_mainform.h"

#include "Help.h"
#include "Logo.h"

#include "free_port.h"

#include "memo.h"
#include "settingsstore.h"

#include <gtest/gtest.h>

void MainFormTest::create(bool keepTimer)
{
    fm = std::make_unique<TfmMain>();
    // A desktop with a notification area, unless a test says otherwise.
    fm->TrayAvailable = [] { return true; };
    if (!keepTimer)
        fm->Timer_Work->stop();
}

void MainFormTest::createProgramForms(bool splashShown, bool keepTimer)
{
    create(keepTimer);
    fmMain = fm.get();
    fmHelp = new TfmHelp;
    fmLogo = new TfmLogo;
    fm->LogoDone = splashShown;
}

void MainFormTest::destroy()
{
    // Each pointer is cleared after its delete, so a test's own destroy followed by TearDown's
    // never frees a form twice.
    delete fmLogo;
    fmLogo = nullptr;
    delete fmHelp;
    fmHelp = nullptr;
    // fmMain is cleared only while it still points at this window; a pointer set elsewhere is left
    // alone.
    if (fmMain == fm.get())
        fmMain = nullptr;
    fm.reset();
}

int MainFormTest::start()
{
    // Port 0 lets the system choose; BoundPort reads back the one it chose.
    fm->edPort->setText(QStringLiteral("0"));
    fm->StartServer();
    EXPECT_TRUE(fm->Server.Active());
    port = fm->Server.BoundPort();
    return port;
}

std::unique_ptr<TestClient> MainFormTest::connect(const char* from)
{
    const int before = entries();
    auto client = TestClient::Connect(port, from);
    // The list must grow by exactly one over the count taken before connecting; otherwise the test
    // fails but the client is still returned.
    EXPECT_TRUE(waitUntil([&] { return entries() == before + 1; }));
    return client;
}

std::unique_ptr<TestClient> MainFormTest::registered(const char* from, const QString& name)
{
    auto client = connect(from);
    client->Send(RegisterRecord(QStringLiteral("host"), name));
    const auto answer = client->Receive();
    // The first answer to a register record must be DisplayType; no answer within Receive's
    // default limit fails the same way.
    EXPECT_TRUE(answer.has_value() && answer->Command == NetCommand::DisplayType);
    return client;
}

QStringList MainFormTest::checkedSlots() const
{
    QStringList names;
    for (int i = 0; i < fm->lbClients->count(); ++i)
        if (fm->lbClients->item(i)->checkState() == Qt::Checked)
            names << fm->lbClients->item(i)->text();
    return names;
}

QStringList MainFormTest::logLines() const { return fm->meLog->Lines(); }

void MainFormTest::settingsValue(const QString& name, int value) const
{
    TSettingsKey(ServerSettingsKey, true).WriteInteger(name, value);
}

void MainFormTest::settingsText(const QString& name, const QString& value) const
{
    TSettingsKey(ServerSettingsKey, true).WriteString(name, value);
}

int freePort() { return FreeListenPort(); }
