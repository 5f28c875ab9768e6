// The server's windows on a real X display, driven by real pointer input (XTest, through
// xdotool) and measured by the X server itself, so that a window manager in between (when
// the display has one) takes part as on a desktop: drags of the splash and of the main
// window, the minimise button with and without a notification area, and a termination
// signal while the program shows a message box before its main loop. Each run is told by its
// registration which desktop it has (window manager, notification area) and fails on another.
#include "Help.h"
#include "Logo.h"
#include "SvrMainForm.h"
#include "controls.h"
#include "event_loop_wait.h"
#include "free_port.h"
#include "settingsstore.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Runs an X tool and returns what it printed.
QString tool(const QString& program, const QStringList& arguments)
{
    // Found once, on the search path the test started with (a test may empty it meanwhile).
    static QHash<QString, QString> paths;
    if (!paths.contains(program))
        paths.insert(program, QStandardPaths::findExecutable(program));
    QProcess process;
    process.start(paths.value(program), arguments);
    if (!process.waitForFinished(30000))
        ADD_FAILURE() << program.toStdString() << " did not finish";
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

void xdotool(const QStringList& arguments) { tool(QStringLiteral("xdotool"), arguments); }

QString windowInfo(WId window)
{
    return tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
}

int infoField(const QString& info, const char* field)
{
    const QRegularExpression pattern(QRegularExpression::escape(QString::fromLatin1(field))
                                     + QStringLiteral(":\\s*(-?\\d+)"));
    const QRegularExpressionMatch match = pattern.match(info);
    return match.hasMatch() ? match.captured(1).toInt() : INT_MIN;
}

// Where the X server shows the window's top-left pixel on the screen.
QPoint onScreen(WId window)
{
    const QString info = windowInfo(window);
    return {infoField(info, "Absolute upper-left X"), infoField(info, "Absolute upper-left Y")};
}

bool viewable(WId window) { return windowInfo(window).contains(QStringLiteral("Map State: IsViewable")); }

// The ICCCM state the window manager gives the window ("Normal", "Iconic"), empty without one.
QString wmState(WId window)
{
    const QString text =
        tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("window state: (\\w+)")).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool windowManagerRuns()
{
    return tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains(QStringLiteral("window id"));
}

// What the tests' probe says of the X server (see xprobe.cpp).
bool probe(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(XPROBE), arguments);
    if (!process.waitForFinished(30000))
        ADD_FAILURE() << "xprobe did not finish";
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool notificationAreaRuns() { return probe({QStringLiteral("owner"), QStringLiteral("_NET_SYSTEM_TRAY_S0")}); }

// The desktop this run was registered with.
struct RegisteredDesktop {
    bool windowManager = false;
    bool notificationArea = false;
};

std::optional<RegisteredDesktop> registeredDesktop()
{
    bool wm = false, tray = false;
    const int windowManager = qEnvironmentVariableIntValue("DESKTOP_WINDOW_MANAGER", &wm);
    const int notificationArea = qEnvironmentVariableIntValue("DESKTOP_NOTIFICATION_AREA", &tray);
    if (!wm || !tray)
        return std::nullopt;
    return RegisteredDesktop{windowManager == 1, notificationArea == 1};
}

// Fails the test unless the display has the desktop of the registration.
#define ASSERT_REGISTERED_DESKTOP(desktop)                                                                             \
    ASSERT_TRUE(desktop.has_value()) << "DESKTOP_WINDOW_MANAGER and DESKTOP_NOTIFICATION_AREA must say the desktop";   \
    ASSERT_EQ(windowManagerRuns(), desktop->windowManager) << "a window manager runs: " << windowManagerRuns();        \
    ASSERT_EQ(notificationAreaRuns(), desktop->notificationArea)                                                       \
        << "a notification area runs: " << notificationAreaRuns()

void pointerTo(QPoint at) { xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}); }

// Drags with the left button from `from` (screen pixels) by `by`, the way a hand does: press,
// move, release. A window manager takes the move over only once the program has handled the
// press, and starts it from where the pointer is then: the pointer stays at the press until
// the window manager holds the keyboard, which it does for the move. Then the pointer goes on
// moving near the end point until the window shows at `expected` or a generous limit has
// passed. Returns where the X server shows the window afterwards.
QPoint dragBy(WId window, QPoint from, QPoint by, QPoint expected)
{
    pointerTo(from);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    if (windowManagerRuns() && !waitUntil([] { return probe({QStringLiteral("keyboard-grabbed")}); }, 60s))
        ADD_FAILURE() << "the window manager never took the move over";
    const QPoint to = from + by;
    pointerTo(from + by / 2);
    waitUntil(
        [&] {
            pointerTo(to + QPoint(1, 1));
            pointerTo(to);
            return onScreen(window) == expected;
        },
        15s);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    waitUntil([&] { return onScreen(window) == expected; }, 2s);
    return onScreen(window);
}

// The real program in a program folder of its own, on the X display.
class ServerOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_REGISTERED_DESKTOP(desktop);
        program_ = folder.path(QStringLiteral("Plakatix"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLAKATIX_BINARY_DIR "/server/Plakatix"), program_));
    }
    void TearDown() override
    {
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(20000))
                server.kill();
            server.waitForFinished(10000);
        }
    }
    void startServer()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path(QStringLiteral("config")));
        server.setProcessEnvironment(env);
        server.setWorkingDirectory(folder.path(QString()));
        server.start(program_, {});
        ASSERT_TRUE(server.waitForStarted());
    }
    // The program's visible window with this title, once it shows.
    std::optional<WId> windowNamed(const QString& title, std::chrono::milliseconds limit = 30s)
    {
        const QStringList search{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(server.processId()), QStringLiteral(".")};
        std::optional<WId> found;
        waitUntil(
            [&] {
                for (const QString& id :
                     tool(QStringLiteral("xdotool"), search).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    if (windowInfo(id.toULongLong()).contains(QLatin1Char('"') + title + QStringLiteral("\"\n")))
                        found = id.toULongLong();
                return found.has_value();
            },
            limit);
        return found;
    }

    const std::optional<RegisteredDesktop> desktop = registeredDesktop();
    ProgramFolder folder;
    QProcess server;

private:
    QString program_;
};

TEST_F(ServerOnX, TheMainWindowFollowsThePointerOnEveryDragByItsBackground)
{
    startServer();
    const std::optional<WId> window = windowNamed(QStringLiteral("Сервер"));
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(waitUntil([&] { return onScreen(*window) == QPoint(236, 10); }, 10s))
        << *window << " at " << onScreen(*window).x() << "," << onScreen(*window).y();
    // (400, 60) of the window is background that no control covers.
    const struct {
        QPoint by, expected;
    } drags[] = {{{100, 80}, {336, 90}}, {{-50, 30}, {286, 120}}};
    QPoint at(236, 10);
    for (const auto& d : drags) {
        const QPoint landed = dragBy(*window, at + QPoint(400, 60), d.by, d.expected);
        EXPECT_EQ(landed, d.expected) << "landed at " << landed.x() << "," << landed.y();
        at = d.expected;
    }
}

class ServerWindowsOnX : public MainFormTest {
protected:
    void SetUp() override { ASSERT_REGISTERED_DESKTOP(desktop); }
    void TearDown() override
    {
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        MainFormTest::TearDown();
    }
    void showMainWindow()
    {
        createProgramForms();
        fm->TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
        fm->show();
        ASSERT_TRUE(waitUntil([&] { return viewable(fm->winId()) && onScreen(fm->winId()) == QPoint(236, 10); }, 20s))
            << "main window at " << onScreen(fm->winId()).x() << "," << onScreen(fm->winId()).y();
    }
    // Moves the window elsewhere, as a drag does, and waits until the X server shows it there
    // (the program may hear of it late, or not at all: its next show puts the window back
    // all the same).
    void moveAway(QPoint to)
    {
        const WId window = fm->winId();
        xdotool(
            {QStringLiteral("windowmove"), QString::number(window), QString::number(to.x()), QString::number(to.y())});
        ASSERT_TRUE(waitUntil([&] { return onScreen(window) == to; }, 20s))
            << "at " << onScreen(window).x() << "," << onScreen(window).y();
        runEventsFor(100ms);
    }
    // Clicks the minimise button with the pointer and waits until the program has handled it.
    void clickMinimise()
    {
        int clicks = 0;
        const QMetaObject::Connection counting =
            QObject::connect(fm->Sb_Min, &TListImage::clicked, fm.get(), [&clicks] { ++clicks; });
        pointerTo(fm->Sb_Min->mapToGlobal(QPoint(11, 11)));
        runEventsFor(200ms);
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(waitUntil([&] { return clicks == 1; }, 20s)) << "the click never arrived";
        QObject::disconnect(counting);
    }
    // The window is shown, in use: in the normal state, and its buttons light under the pointer.
    void expectInUse(QPoint at)
    {
        const WId window = fm->winId();
        EXPECT_TRUE(waitUntil([&] { return viewable(window) && onScreen(window) == at; }, 20s))
            << "at " << onScreen(window).x() << "," << onScreen(window).y() << " for " << at.x() << "," << at.y();
        EXPECT_EQ(fm->pos(), at);
        EXPECT_EQ(fm->windowState(), Qt::WindowNoState);
        pointerTo(fm->Sb_Min->mapToGlobal(QPoint(11, 11)));
        EXPECT_TRUE(waitUntil(
            [&] {
                fm->Timer_WorkTimer();
                return fm->OverMin && fm->Sb_Min->ListIndex() == 4;
            },
            20s))
            << "the minimise button does not light under the pointer";
        EXPECT_FALSE(fm->TrayIcon->isVisible());
    }

    const std::optional<RegisteredDesktop> desktop = registeredDesktop();
};

// The splash closes itself after about 3 s, sooner than a busy machine may take for two drags:
// here it is held on the screen (its timer stopped) for as long as they take.
TEST_F(ServerWindowsOnX, TheSplashFollowsThePointerOnEveryDragOfItsPicture)
{
    createProgramForms();
    fmLogo->show();
    fmLogo->Timer_Work->stop();
    const WId splash = fmLogo->winId();
    ASSERT_TRUE(waitUntil([&] { return viewable(splash) && onScreen(splash) == QPoint(440, 200); }, 20s))
        << "splash at " << onScreen(splash).x() << "," << onScreen(splash).y();
    const struct {
        QPoint grab, by, expected;
    } drags[] = {{{100, 150}, {60, 42}, {500, 242}}, {{30, 250}, {-80, 25}, {420, 267}}};
    QPoint at(440, 200);
    for (const auto& d : drags) {
        const QPoint landed = dragBy(splash, at + d.grab, d.by, d.expected);
        EXPECT_EQ(landed, d.expected) << "landed at " << landed.x() << "," << landed.y();
        at = d.expected;
    }
}

// Waits, without letting the program see anything meanwhile, until the X server says so.
bool waitOnXAlone(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::usleep(20000);
    }
    return true;
}

// With a notification area the window goes there; without one it is minimised to the task
// bar, from where the window manager brings it back, at the top centre as after every show,
// also when the restore comes before the program has looked at the minimise. Without a
// window manager there is nowhere to minimise to, and the window stays on screen, in use.
TEST_F(ServerWindowsOnX, TheMinimiseButtonNeverLosesTheWindow)
{
    showMainWindow();
    const WId window = fm->winId();
    if (desktop->notificationArea) {
        moveAway({336, 90});
        clickMinimise();
        ASSERT_TRUE(waitUntil([&] { return fm->isHidden() && !viewable(window); }, 20s));
        EXPECT_TRUE(fm->TrayIcon->isVisible());
        fm->TrayIconDblClick();
        expectInUse({236, 10});
    } else if (desktop->windowManager) {
        for (const bool programLooksFirst : {true, false}) {
            SCOPED_TRACE(programLooksFirst ? "the program sees the minimise before the restore"
                                           : "the restore comes before the program looks");
            moveAway({336, 90});
            clickMinimise();
            EXPECT_FALSE(fm->TrayIcon->isVisible());
            const auto iconic = [&] { return wmState(window) == QStringLiteral("Iconic") && !viewable(window); };
            const auto restored = [&] { return wmState(window) == QStringLiteral("Normal") && viewable(window); };
            if (programLooksFirst) {
                ASSERT_TRUE(waitUntil(iconic, 20s)) << wmState(window).toStdString();
                ASSERT_TRUE(waitUntil([&] { return fm->isMinimized(); }, 20s));
                runEventsFor(200ms);
                // The user restores it from the task bar.
                xdotool({QStringLiteral("windowactivate"), QString::number(window)});
            } else {
                ASSERT_TRUE(waitOnXAlone(iconic)) << wmState(window).toStdString();
                xdotool({QStringLiteral("windowactivate"), QString::number(window)});
                ASSERT_TRUE(waitOnXAlone(restored)) << wmState(window).toStdString();
            }
            expectInUse({236, 10});
        }
    } else {
        moveAway({336, 90});
        clickMinimise();
        runEventsFor(500ms);
        expectInUse({336, 90});
    }
}

// A listening socket that takes the port for the whole test.
class TakenPort {
public:
    TakenPort() : port_(freePort())
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        taken_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0;
    }
    ~TakenPort() { ::close(fd_); }
    int port() const { return port_; }
    bool taken() const { return taken_; }

private:
    int port_;
    int fd_ = -1;
    bool taken_ = false;
};

// A termination signal while the program shows its start-up message (a listener that cannot
// start): the message closes, neither the splash nor the main window ever shows, and the
// program ends at once and normally, saving what a normal end saves. An error on the way out
// (a settings file that cannot be written) shows no box, since nobody is left to close it.
struct StartUpSignal {
    const char* name;
    bool settingsWritable;
};

class TerminationAtStartUp : public ServerOnX, public ::testing::WithParamInterface<StartUpSignal> {};

TEST_P(TerminationAtStartUp, ClosesTheMessageShowsNoWindowAndEndsTheProgramNormally)
{
    const TakenPort taken;
    ASSERT_TRUE(taken.taken());
    const QByteArray listener =
        QByteArray("[ServerParams]\r\nServerPort=") + QByteArray::number(taken.port()) + "\r\nServerAutoStart=1\r\n";
    folder.writeIni(listener);
    startServer();
    // The message box carries the application's name as its title; the main window and the
    // splash carry their own captions.
    ASSERT_TRUE(windowNamed(QStringLiteral("Plakatix")).has_value()) << "no message box";
    if (!GetParam().settingsWritable) {
        // A folder where the file is: it can be neither replaced nor written.
        ASSERT_TRUE(QFile::remove(folder.iniPath()));
        ASSERT_TRUE(QDir().mkpath(folder.iniPath() + QStringLiteral("/in the way")));
    }

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    server.terminate();
    QStringList shown;
    while (!server.waitForFinished(50) && sinceSignal.elapsed() < 20000) {
        for (const char* title : {"Logo", "Сервер"})
            if (!shown.contains(QString::fromUtf8(title)) && windowNamed(QString::fromUtf8(title), 0ms))
                shown << QString::fromUtf8(title);
    }
    ASSERT_EQ(server.state(), QProcess::NotRunning) << "the program sat in a message box";
    // The splash alone would stay three seconds: the end comes before any window shows.
    EXPECT_TRUE(shown.isEmpty()) << "shown after the signal: " << shown.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(server.readAllStandardError());
    if (GetParam().settingsWritable) {
        // What a normal end saves: the listener settings and the window options.
        EXPECT_TRUE(folder.readIni().startsWith(listener)) << folder.readIni().constData();
        const TSettingsKey key(ServerSettingsKey, false);
        for (const char* name : {"LogOK", "HintShow", "MinFormShow", "AutoRun", "Languare"})
            EXPECT_TRUE(key.ValueExists(QString::fromLatin1(name))) << name;
    } else {
        EXPECT_TRUE(errors.contains(QStringLiteral("Unable to write to ") + folder.iniPath())) << errors.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationAtStartUp,
                         ::testing::Values(StartUpSignal{"TheMessage", true},
                                           StartUpSignal{"TheMessageThenASettingsFileThatCannotBeWritten", false}),
                         [](const ::testing::TestParamInfo<StartUpSignal>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
