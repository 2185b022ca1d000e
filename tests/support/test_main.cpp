// SPDX-License-Identifier: GPL-3.0-or-later
// One main for every test program: a real application object (offscreen
// unless a display is asked for), then GoogleTest.
#include "TervaloApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    tervalo::app::TervaloApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
