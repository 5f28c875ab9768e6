// The main of the test programs that load pictures. Such a program is also the process that
// the loader starts to read a picture: it becomes that reader before GoogleTest sees its
// arguments, with the drawing a test asked for in its environment (test_drawings.h).
#include "picture.h"
#include "test_drawings.h"
#include "wmfreader.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

[[noreturn]] void compute()
{
    static std::atomic<unsigned long> n{0};
    for (;;)
        n.fetch_add(1, std::memory_order_relaxed);
}

// On several threads: the reader's processor time runs out within its limit of all time even
// where busy processes leave it a small share of each processor.
QImage spin(const QByteArray&)
{
    constexpr int threads = 4;
    for (int i = 1; i < threads; ++i)
        std::thread(compute).detach();
    compute();
}

QImage block(const QByteArray&)
{
    for (;;)
        ::pause();
}

QImage crash(const QByteArray&)
{
    std::raise(SIGSEGV);
    return {};
}

QImage allocate(const QByteArray&)
{
    std::vector<void*> taken;
    for (;;) {
        constexpr size_t Piece = 64u << 20;
        void* piece = std::malloc(Piece);
        if (!piece)
            throw std::bad_alloc();
        std::memset(piece, 1, Piece);
        taken.push_back(piece);
    }
}

QImage quit(const QByteArray&) { ::_exit(0); }

QImage plain(const QByteArray&)
{
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(TestDrawing::PlainColour);
    return image;
}

void useTestDrawing()
{
    const QByteArray name = qgetenv(TestDrawingVariable);
    const struct {
        const char* name;
        WmfReader::DrawingStep step;
    } steps[] = {
        {TestDrawing::Spin, spin},         {TestDrawing::Block, block}, {TestDrawing::Crash, crash},
        {TestDrawing::Allocate, allocate}, {TestDrawing::Quit, quit},   {TestDrawing::Plain, plain},
    };
    for (const auto& step : steps)
        if (name == step.name)
            WmfReader::ReplaceDrawingStep(step.step);
}

} // namespace

int main(int argc, char** argv)
{
    useTestDrawing();
    RunPictureReaderIfAsked();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
