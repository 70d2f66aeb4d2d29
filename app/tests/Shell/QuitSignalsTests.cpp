#include <TolvanApp/Shell/QuitSignals.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace Tolvan {
namespace {

// Each of the three signals ends in one call on the event loop, never inside
// the handler itself.
class QuitSignalsTest : public testing::TestWithParam<int> { };

TEST_P(QuitSignalsTest, ReachesTheEventLoop)
{
    int quits = 0;
    QuitSignals quitSignals([&quits] { ++quits; });
    ASSERT_EQ(std::raise(GetParam()), 0);
    EXPECT_EQ(quits, 0) << "not from inside the signal handler";
    QElapsedTimer waited;
    waited.start();
    while (quits == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(quits, 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalsTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
    [](const testing::TestParamInfo<int>& row) {
        return std::string(row.param == SIGTERM ? "term" : row.param == SIGINT ? "interrupt" : "hangup");
    });

} // namespace
} // namespace Tolvan
