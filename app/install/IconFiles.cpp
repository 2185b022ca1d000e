// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's icon as installed files, from the same drawing as the
// window's icon: FOLDER/hicolor/NxN/apps/tervalo.png and
// FOLDER/hicolor/scalable/apps/tervalo.svg.
#include "WindowIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

// Returns 2 for a wrong call, 1 when a file cannot be written and 0 when all icons are in place.
// The first failure ends the run, and the icons written before it stay.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (application.arguments().size() != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir root(application.arguments().at(1) + QStringLiteral("/hicolor"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // Both %1 marks take the same number, so 16 gives 16x16/apps.
        const QString folder = root.filePath(QStringLiteral("%1x%1/apps").arg(size));
        // mkpath also succeeds on an existing folder, so a second run overwrites the icons.
        if (!QDir().mkpath(folder) ||
            !tervalo::app::windowIconImage(size).save(folder + QStringLiteral("/tervalo.png"))) {
            std::fprintf(stderr, "cannot write the %dx%d icon\n", size, size);
            return 1;
        }
    }
    const QString folder = root.filePath(QStringLiteral("scalable/apps"));
    QFile svg(folder + QStringLiteral("/tervalo.svg"));
    // The folder must exist before open, which creates the file but no folders.
    if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly) ||
        svg.write(tervalo::app::windowIconSvg(64)) < 0) {
        std::fprintf(stderr, "cannot write the scalable icon\n");
        return 1;
    }
    return 0;
}
