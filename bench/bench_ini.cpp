// Ini file access as the programs use it: every read or write opens, reads (or replaces)
// and closes the file. The file is a server ini of 16 clients with 8 layouts each.
#include "inifile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Layout keys of display types 1..8: pictures or a video plus up to six texts.
void writeServerIni(const QString& path)
{
    QByteArray text = "[ServerParams]\r\nServerPort=5678\r\nServerAutoStart=1\r\n";
    // Client c gets display type 1 + c % 8: client 1 gets 2, client 7 gets 8, and clients 8 and 16
    // get 1.
    for (int c = 1; c <= 16; ++c)
        text += "\r\n[ClientDisplay_Client" + QByteArray::number(c)
                + "]\r\nDisplayType=" + QByteArray::number(1 + c % 8) + "\r\n";
    // The number of text lines, indexed by display type; index 0 is never used. For example, type
    // 4 gets Edits_0 to Edits_5.
    const int texts[9] = {0, 0, 1, 5, 6, 0, 1, 5, 6};
    for (int c = 1; c <= 16; ++c)
        for (int type = 1; type <= 8; ++type) {
            // 16 clients × 8 types give 128 layout sections; the last one written is
            // DisplayParams_Client16_8.
            text += "\r\n[DisplayParams_Client" + QByteArray::number(c) + "_" + QByteArray::number(type) + "]\r\n";
            if (type >= 5)
                text += "Images_0_FileName=C:\\Plakatix\\data\\picture" + QByteArray::number(c) + ".jpg\r\n";
            for (int t = 0; t < texts[type]; ++t)
                text += "Edits_" + QByteArray::number(t) + "_Text=Text line number " + QByteArray::number(t)
                        + " of the layout of client " + QByteArray::number(c) + "\r\n";
            if (type <= 4)
                text += "MediaPlayers_0_FileName=C:\\Plakatix\\data\\clip" + QByteArray::number(c) + ".avi\r\n";
        }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
}

// The file lives as long as dir does. path can use dir because dir is declared first and so is
// built first.
struct ServerIni {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Plakatix.ini"));
    ServerIni() { writeServerIni(path); }
};

// Built once, on the first call, and shared by every benchmark below.
ServerIni& ini()
{
    static ServerIni instance;
    return instance;
}

void BM_ReadStringFirstSection(benchmark::State& state)
{
    // A new TIniFile on each iteration, so every read pays for opening and parsing the whole file.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TIniFile(ini().path)
                .ReadString(QStringLiteral("ServerParams"), QStringLiteral("ServerPort"), QStringLiteral("")));
}

void BM_ReadStringLastSection(benchmark::State& state)
{
    // Type 8 has six texts, so Edits_5_Text exists in this section, the last one in the file.
    for (auto _ : state)
        benchmark::DoNotOptimize(TIniFile(ini().path)
                                     .ReadString(QStringLiteral("DisplayParams_Client16_8"),
                                                 QStringLiteral("Edits_5_Text"), QStringLiteral("")));
}

void BM_ReadSection(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TIniFile(ini().path).ReadSection(QStringLiteral("DisplayParams_Client8_4")));
}

// This write changes the shared file. It is registered last, so by default it runs after the reads
// and they see the file as first written.
void BM_WriteString(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
        TIniFile(ini().path)
            .WriteString(QStringLiteral("DisplayParams_Client8_4"), QStringLiteral("Edits_0_Text"),
                         QString::number(i++ % 2));
}

} // namespace

BENCHMARK(BM_ReadStringFirstSection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadStringLastSection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteString)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
