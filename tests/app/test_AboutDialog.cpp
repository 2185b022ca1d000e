// SPDX-License-Identifier: GPL-3.0-or-later

#include "AboutDialog.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

using tervalo::app::AboutDialog;

namespace {

// The About window names the database in use on the line under the title,
// elided in the middle when long, and leaves the rest of the picture alone.
TEST(AboutDialog, NamesTheDatabaseInUse)
{
    AboutDialog dialog;
    const QImage plain = dialog.grab().toImage();
    dialog.setDatabaseText(QStringLiteral("/home/体检/.local/share/Tervalo/Tervalo.db（默认位置）"));
    const QImage named = dialog.grab().toImage();
    dialog.setDatabaseText(QStringLiteral("postgresql://tervalo_clerk@db.office.lan:5432/") +
                           QString(300, u'x'));
    const QImage longName = dialog.grab().toImage();

    const QRect line(120, 140, dialog.width() - 140, 20);
    EXPECT_NE(plain.copy(line), named.copy(line));
    EXPECT_EQ(plain.copy(0, 0, plain.width(), line.top()), named.copy(0, 0, plain.width(), line.top()));
    const int below = line.bottom() + 1;
    EXPECT_EQ(plain.copy(0, below, plain.width(), plain.height() - below),
              longName.copy(0, below, plain.width(), plain.height() - below))
        << "a long name spills out of its line";
    EXPECT_EQ(plain.copy(dialog.width() - 20, 0, 20, plain.height()),
              longName.copy(dialog.width() - 20, 0, 20, plain.height()))
        << "a long name runs into the window's edge";

    if (const QString folder = qEnvironmentVariable("TERVALO_SCREENSHOTS"); !folder.isEmpty())
        named.save(folder + QStringLiteral("/about-database.png"));
}

} // namespace
