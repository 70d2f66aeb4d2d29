#include "PrivateTempFolder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    usePrivateTempFolder(argc, argv);
    // Death tests fork a process that may hold worker threads; re-executing
    // the binary keeps the child sane.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
