// How long a new layout takes from the server's write of its "DISPLAY_TYPE" record to the
// client's open player rebuilt with it, split into its stages:
//   network   the server's write, the client's reader, the hand-over to the main thread
//   file      the record's handling: display type, layout file replaced on disk
//   timer     the wait for the client's next display timer tick (1000 ms in the program)
//   rebuild   clear, build, load, start videos, fit
// The records are built by the server's own code from a server ini file; the client is the
// real main window in this process with its real timer, playing full screen (offscreen).
//
//   bench_chain [iterations=20] [display-timer-ms=1000] [video|picture]
// "video" sends layouts of display type 3 (a video and five texts), "picture" of type 7
// (a JPEG picture and five texts).
#include "CliMainForm.h"
#include "ServerRecords.h"
#include "application.h"
#include "dialogmainform.h"
#include "tcpconnection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(bytes);
}

// The listening side of the server, reduced to one accepted connection.
class Listener {
public:
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 1) != 0)
            throw std::runtime_error("cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        accept_ = std::thread([this] {
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                connection_ = std::make_shared<TcpConnection>(fd);
        });
    }
    ~Listener()
    {
        ::shutdown(fd_, SHUT_RDWR);
        if (accept_.joinable())
            accept_.join();
        ::close(fd_);
    }
    int Port() const { return port_; }
    // Waits for the client's connection.
    std::shared_ptr<TcpConnection> Connection()
    {
        accept_.join();
        return connection_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread accept_;
    std::shared_ptr<TcpConnection> connection_;
};

struct Sample {
    Clock::time_point written, arrived, stored, rebuilding, rebuilt;
};

void report(const char* stage, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))]; };
    std::printf("%-8s median %9.3f ms   p90 %9.3f ms   max %9.3f ms\n", stage, at(0.5), at(0.9), values.back());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int timerMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const bool pictures = argc > 3 && std::strcmp(argv[3], "picture") == 0;
    const QByteArray type = pictures ? "7" : "3";
    const QByteArray element = pictures ? "Images_0_FileName=picture.jpg" : "MediaPlayers_0_FileName=1.avi";

    QTemporaryDir dir;
    const QString serverFolder = dir.path() + QStringLiteral("/server/");
    const QString clientFolder = dir.path() + QStringLiteral("/client/");
    QDir().mkpath(serverFolder);
    QDir().mkpath(clientFolder + QStringLiteral("data"));
    const QString media = QStringLiteral(PLAKATIX_SOURCE_DIR) + QStringLiteral("/resources/media/");
    for (const QString& name : {QStringLiteral("1.bmp"), QStringLiteral("1.avi"), QStringLiteral("picture.jpg")})
        QFile::copy(media + name, clientFolder + QStringLiteral("data/") + name);
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.path() + QStringLiteral("/xdg")));

    // Two layouts of display type 3, alternately sent, so that every record is news.
    writeFile(serverFolder + QStringLiteral("Plakatix.ini"),
              "[ClientDisplay_ClientA]\r\nDisplayType=" + type + "\r\n[ClientDisplay_ClientB]\r\nDisplayType=" + type
                  + "\r\n[DisplayParams_ClientA_" + type + "]\r\nEdits_0_Text=first\r\nEdits_1_Text=layout\r\n"
                  + element + "\r\n[DisplayParams_ClientB_" + type
                  + "]\r\nEdits_0_Text=second\r\nEdits_1_Text=layout\r\n" + element + "\r\n");
    Application::setExeName(serverFolder + QStringLiteral("Plakatix"));
    // The client stores what it is sent; the section it plays is its own name's.
    auto layoutFor = [](const char* name) {
        TNetRecord record = DisplayTypeRecord(QStringLiteral("127.0.0.1"), QString::fromLatin1(name));
        QByteArray data = record.dataBytes();
        data.replace(QByteArray("DisplayParams_") + name, "DisplayParams_Client1");
        record.setDataBytes(data);
        return record.toBytes();
    };
    const QByteArray records[2] = {layoutFor("ClientA"), layoutFor("ClientB")};

    Listener listener;
    writeFile(clientFolder + QStringLiteral("Client.ini"),
              "[ServerParams]\r\nServerName=127.0.0.1\r\nServerPort=" + QByteArray::number(listener.Port())
                  + "\r\nClientName=Client 1\r\n");
    Application::setExeName(clientFolder + QStringLiteral("Client"));
    CliMainForm::Timings().DisplayTimerMs = timerMs;
    CliMainForm::TfmMain client;
    std::shared_ptr<TcpConnection> server = listener.Connection();
    if (!server) {
        std::fprintf(stderr, "the client did not connect\n");
        return 1;
    }
    // The client's registration.
    char registration[TNetRecord::Size];
    server->ReadExactly(registration, sizeof registration);

    std::vector<Sample> samples;
    Sample current;
    int next = 0;
    bool waiting = false;
    QObject::connect(&client, &CliMainForm::TfmMain::RecordArrived,
                     [&](const QString&) { current.arrived = Clock::now(); });
    QObject::connect(&client, &CliMainForm::TfmMain::LayoutStored, [&](int) { current.stored = Clock::now(); });
    QObject::connect(&client, &CliMainForm::TfmMain::PlayerRebuilding, [&](int) { current.rebuilding = Clock::now(); });
    QObject::connect(&client, &CliMainForm::TfmMain::PlayerRebuilt, [&](int) {
        current.rebuilt = Clock::now();
        samples.push_back(current);
        waiting = false;
    });

    auto send = [&] {
        const QByteArray& bytes = records[next++ % 2];
        current = {};
        current.written = Clock::now();
        server->WriteAll(bytes.constData(), static_cast<size_t>(bytes.size()));
    };

    // Driven from a timer, so that it goes on inside the player's modal loop.
    QTimer driver;
    bool opened = false;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!opened) {
            if (fmDisplaySetup && fmDisplaySetup->isVisible()) {
                opened = true;
                waiting = false;
            }
            return;
        }
        if (waiting)
            return;
        if (static_cast<int>(samples.size()) >= iterations) {
            driver.stop();
            client.Timer1->stop();
            fmDisplaySetup->Close();
            application.quit();
            return;
        }
        waiting = true;
        // Sent at a random phase of the display timer, as an operator's click would be.
        QTimer::singleShot(std::rand() % timerMs, send);
    });
    send(); // opens the player
    waiting = true;
    driver.start(5);
    QTimer::singleShot(0, [] {});
    application.exec();

    std::vector<double> network, file, timer, rebuild, total, total_without_timer;
    for (const Sample& s : samples) {
        network.push_back(ms(s.arrived - s.written));
        file.push_back(ms(s.stored - s.arrived));
        timer.push_back(ms(s.rebuilding - s.stored));
        rebuild.push_back(ms(s.rebuilt - s.rebuilding));
        total.push_back(ms(s.rebuilt - s.written));
        total_without_timer.push_back(ms(s.rebuilt - s.written) - ms(s.rebuilding - s.stored));
    }
    std::printf("%zu layouts of display type %s rebuilt in place, display timer %d ms\n", samples.size(),
                type.constData(), timerMs);
    report("network", network);
    report("file", file);
    report("timer", timer);
    report("rebuild", rebuild);
    report("total", total);
    report("no-timer", total_without_timer);
    return samples.empty() ? 1 : 0;
}
