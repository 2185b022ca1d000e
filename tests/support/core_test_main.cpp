// SPDX-License-Identifier: GPL-3.0-or-later
// The main of test programs that need no display: a core application, then
// GoogleTest. Linking these programs without Qt Widgets or Qt Gui shows that
// the libraries they test need neither.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
