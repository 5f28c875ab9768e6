#pragma once
// A server main window on a temporary program folder, driven by the tests.
#include "SvrMainForm.h"
#include "support_server.h"
#include "widget_input.h"

#include <gtest/gtest.h>

#include <memory>

class MainFormTest : public ::testing::Test {
protected:
    ProgramFolder folder;
    std::unique_ptr<TfmMain> fm;

    // Creates the window with its work timer stopped, so that every tick is the test's.
    void create(bool keepTimer = false);
    // Creates the program's three forms as its main does: the window (timer stopped unless
    // kept), the language texts and the splash. Unless told otherwise the splash counts as
    // shown already, so that showing the window does not wait for it.
    void createProgramForms(bool splashShown = true, bool keepTimer = false);
    void destroy();
    void TearDown() override { destroy(); }
    // Starts the listener on a port of the system's choice and returns it.
    int start();
    // Connects a client and waits until its entry is listed.
    std::unique_ptr<TestClient> connect(const char* from);
    // Connects, registers under the name and reads the "DISPLAY_TYPE" answer.
    std::unique_ptr<TestClient> registered(const char* from, const QString& name);
    int entries() { return ClientList->Count(); }
    QStringList checkedSlots() const;
    QStringList logLines() const;
    void settingsValue(const QString& name, int value) const;
    void settingsText(const QString& name, const QString& value) const;

    int port = 0;
};

// A port that nothing listens on right now.
int freePort();
