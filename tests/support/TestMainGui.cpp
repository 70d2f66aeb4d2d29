#include "PrivateTempFolder.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace {

// Qt writes its X requests out when X events come in or a reply is awaited,
// not when its event loop goes to sleep: a test waiting for the X server to
// show a request of Qt's with nothing else to come in (a window property
// set, say) would wait in vain. So under an X server every wait of the
// event loop sends what Qt has queued first.
void flushXRequestsBeforeEachWait(QApplication& application)
{
    auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
        [connection = x11->connection()] { xcb_flush(connection); });
}

} // namespace

int main(int argc, char** argv)
{
    usePrivateTempFolder(argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    flushXRequestsBeforeEachWait(application);
    return RUN_ALL_TESTS();
}
