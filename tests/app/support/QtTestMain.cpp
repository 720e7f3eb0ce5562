// The main() of the application's test programs: a QCoreApplication (no display needed), so
// that QObjects, queued invocations and timers work as they do in the program.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
