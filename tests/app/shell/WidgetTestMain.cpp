// The main() of the view tests: a QApplication on the offscreen platform (no display needed),
// styled as the program is. Defined here, it takes the place of the support library's
// QCoreApplication main().
#include <QApplication>

#include <gtest/gtest.h>

#include "app/viewkit/QuesselStyle.h"

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    quessel::QuesselStyle::installOn(application);
    return RUN_ALL_TESTS();
}
