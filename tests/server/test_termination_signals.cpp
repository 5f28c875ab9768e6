// A termination signal while modal windows wait for the operator in loops of their own, as
// before the main loop starts: every one of them closes, so that the program goes on to its
// end, and the signal leaves the interrupted code's errno as it was.
#include "TerminationSignals.h"
#include "event_loop_wait.h"
#include "support_server.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <vector>

namespace {

enum class Modal { Dialog, MessageBox };

struct Stack {
    const char* name;
    std::vector<Modal> modals; // from the bottom up
};

void PrintTo(const Stack& stack, std::ostream* out) { *out << stack.name; }

class TerminationSignal : public ::testing::TestWithParam<Stack> {
protected:
    void SetUp() override
    {
        ensureApplication();
        QuitOnTerminationSignals();
    }
    void TearDown() override { qDeleteAll(windows_); }

    // Opens the stack's window at `level` modally; from inside its loop the next one, and from
    // inside the topmost one's loop the signal.
    void open(size_t level)
    {
        QDialog* window = nullptr;
        if (GetParam().modals[level] == Modal::MessageBox)
            window = new QMessageBox(QMessageBox::Critical, QStringLiteral("Plakatix"), QStringLiteral("Port in use"));
        else
            window = new QDialog;
        windows_.push_back(window);
        QTimer::singleShot(0, window, [this, level] {
            if (level + 1 < GetParam().modals.size())
                open(level + 1);
            else
                ::kill(::getpid(), SIGTERM);
        });
        window->exec();
        returned_.push_back(level);
    }

    std::vector<QPointer<QDialog>> windows_;
    std::vector<size_t> returned_;
};

TEST_P(TerminationSignal, ClosesEveryModalWindowAndMarksTheProgramAsEnding)
{
    // Should a window stay open, it is closed after a long while, so that the test ends.
    bool stuck = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, &rescue, [&] {
        stuck = true;
        for (auto& window : windows_)
            if (window)
                window->reject();
    });
    rescue.start(20000);

    open(0);
    EXPECT_FALSE(stuck) << "a modal window stayed open";
    EXPECT_TRUE(TerminationRequested());
    // Every loop has returned, the topmost first, and no window is left on the screen.
    ASSERT_EQ(returned_.size(), GetParam().modals.size());
    for (size_t i = 0; i < returned_.size(); ++i)
        EXPECT_EQ(returned_[i], returned_.size() - 1 - i);
    for (size_t i = 0; i < windows_.size(); ++i)
        EXPECT_FALSE(windows_[i]->isVisible()) << "window " << i << " of the stack";
}

INSTANTIATE_TEST_SUITE_P(Stacks, TerminationSignal,
                         ::testing::Values(Stack{"AMessageBox", {Modal::MessageBox}}, Stack{"ADialog", {Modal::Dialog}},
                                           Stack{"AMessageBoxOverADialog", {Modal::Dialog, Modal::MessageBox}},
                                           Stack{"AMessageBoxOverTwoDialogs",
                                                 {Modal::Dialog, Modal::Dialog, Modal::MessageBox}}),
                         [](const ::testing::TestParamInfo<Stack>& info) { return std::string(info.param.name); });

// The handler runs between any two instructions of the interrupted code, which may be about
// to read errno from a call of its own. Its own write can fail (the event loop has not yet
// taken up the earlier signals and the pipe is full): errno stays as it was all the same.
TEST(TerminationSignalHandler, LeavesErrnoAsItWas)
{
    ensureApplication();
    QuitOnTerminationSignals();
    // More signals than the pipe holds bytes, none of them taken up meanwhile.
    int changed = 0;
    for (int i = 0; i < 200000 && changed == 0; ++i) {
        const int value = i % 2 == 0 ? ENOENT : EINTR;
        errno = value;
        ::raise(SIGTERM);
        if (errno != value)
            changed = errno;
    }
    EXPECT_EQ(changed, 0) << "errno became " << changed;
    // The event loop takes the signals up: none is left for the tests after this one.
    runEventsFor(200ms);
}

} // namespace
