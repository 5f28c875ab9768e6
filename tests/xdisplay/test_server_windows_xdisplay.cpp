// The server's windows on a real X display, driven by real pointer input (XTest, through
// xdotool) and measured by the X server itself, so that a window manager in between (when
// the display has one) takes part as on a desktop: drags of the splash and of the main
// window, the minimise button with and without a notification area, and a termination
// signal while the program shows a message box before its main loop.
#include "Help.h"
#include "Logo.h"
#include "SvrMainForm.h"
#include "controls.h"
#include "event_loop_wait.h"
#include "free_port.h"
#include "settingsstore.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

// Runs an X tool and returns what it printed.
QString tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        ADD_FAILURE() << program.toStdString() << " did not finish";
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

void xdotool(const QStringList& arguments) { tool(QStringLiteral("xdotool"), arguments); }

QString windowInfo(WId window) { return tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}); }

int infoField(const QString& info, const char* field)
{
    const QRegularExpression pattern(QRegularExpression::escape(QString::fromLatin1(field)) + QStringLiteral(":\\s*(-?\\d+)"));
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
    const QString text = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("window state: (\\w+)")).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool windowManagerRuns()
{
    return tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains(QStringLiteral("window id"));
}

void pointerTo(QPoint at) { xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}); }

// Drags with the left button from `from` (screen pixels) by `by`, the way a hand does: press,
// move, release. The pointer goes on moving near the end point until the window shows at
// `expected` or a generous limit has passed, since a window manager takes over the pointer
// only some time after the press. Returns where the X server shows the window afterwards.
QPoint dragBy(WId window, QPoint from, QPoint by, QPoint expected)
{
    pointerTo(from);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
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
                for (const QString& id : tool(QStringLiteral("xdotool"), search).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    if (windowInfo(id.toULongLong()).contains(QLatin1Char('"') + title + QStringLiteral("\"\n")))
                        found = id.toULongLong();
                return found.has_value();
            },
            limit);
        return found;
    }

    ProgramFolder folder;
    QProcess server;

private:
    QString program_;
};

// The splash shows for about 3 s: the drags are quick, and each one only waits as long as the
// window manager takes to follow the pointer.
TEST_F(ServerOnX, TheSplashFollowsThePointerOnEveryDragOfItsPicture)
{
    startServer();
    const std::optional<WId> splash = windowNamed(QStringLiteral("Logo"));
    ASSERT_TRUE(splash.has_value());
    ASSERT_TRUE(waitUntil([&] { return onScreen(*splash) == QPoint(440, 200); }, 2s));
    const struct {
        QPoint grab, by, expected;
    } drags[] = {{{100, 150}, {60, 42}, {500, 242}}, {{30, 250}, {-80, 25}, {420, 267}}};
    QPoint at(440, 200);
    for (const auto& d : drags) {
        const QPoint landed = dragBy(*splash, at + d.grab, d.by, d.expected);
        EXPECT_EQ(landed, d.expected) << "landed at " << landed.x() << "," << landed.y();
        at = d.expected;
    }
}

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
};

// With a notification area the window goes there; without one it is minimised to the task
// bar, from where the window manager brings it back, at the top centre as after every show.
// Without a window manager there is nowhere to minimise to, and the window stays on screen.
TEST_F(ServerWindowsOnX, TheMinimiseButtonNeverLosesTheWindow)
{
    showMainWindow();
    const WId window = fm->winId();
    // Moved elsewhere first, as by a drag.
    xdotool({QStringLiteral("windowmove"), QString::number(window), QStringLiteral("336"), QStringLiteral("90")});
    ASSERT_TRUE(waitUntil([&] { return onScreen(window) == QPoint(336, 90) && fm->pos() == QPoint(336, 90); }, 20s));
    const QPoint button = fm->Sb_Min->mapToGlobal(QPoint(11, 11));
    pointerTo(button);
    runEventsFor(200ms);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        ASSERT_TRUE(waitUntil([&] { return fm->isHidden() && !viewable(window); }, 20s));
        EXPECT_TRUE(fm->TrayIcon->isVisible());
        fm->TrayIconDblClick();
    } else if (windowManagerRuns()) {
        ASSERT_TRUE(waitUntil([&] { return wmState(window) == QStringLiteral("Iconic"); }, 20s)) << wmState(window).toStdString();
        EXPECT_FALSE(fm->TrayIcon->isVisible());
        EXPECT_FALSE(viewable(window));
        // The user restores it from the task bar.
        xdotool({QStringLiteral("windowactivate"), QString::number(window)});
    } else {
        ASSERT_TRUE(waitUntil([&] { return fm->isMinimized(); }, 20s));
        runEventsFor(500ms);
        EXPECT_TRUE(viewable(window));
        EXPECT_FALSE(fm->TrayIcon->isVisible());
        return;
    }
    EXPECT_TRUE(waitUntil([&] { return viewable(window) && onScreen(window) == QPoint(236, 10); }, 20s))
        << "back at " << onScreen(window).x() << "," << onScreen(window).y();
    EXPECT_EQ(fm->pos(), QPoint(236, 10));
    EXPECT_FALSE(fm->TrayIcon->isVisible());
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

TEST_F(ServerOnX, ATerminationSignalClosesTheStartUpMessageAndEndsTheProgramNormally)
{
    const TakenPort taken;
    ASSERT_TRUE(taken.taken());
    folder.writeIni(QByteArray("[ServerParams]\r\nServerPort=") + QByteArray::number(taken.port())
                    + "\r\nServerAutoStart=1\r\n");
    startServer();
    // The message box carries the application's name as its title; the main window and the
    // splash carry their own captions.
    ASSERT_TRUE(windowNamed(QStringLiteral("Plakatix")).has_value()) << "no message box";

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(20000)) << "the program sat in its message box";
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    // What a normal end saves: the listener settings and the window options.
    EXPECT_TRUE(folder.readIni().startsWith(QByteArray("[ServerParams]\r\nServerPort=") + QByteArray::number(taken.port())
                                            + "\r\nServerAutoStart=1\r\n"))
        << folder.readIni().constData();
    const TSettingsKey key(ServerSettingsKey, false);
    for (const char* name : {"LogOK", "HintShow", "MinFormShow", "AutoRun", "Languare"})
        EXPECT_TRUE(key.ValueExists(QString::fromLatin1(name))) << name;
}

} // namespace
