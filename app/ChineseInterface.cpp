// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChineseInterface.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tervalo::app {

// Sets a Chinese default locale first, then loads Qt's catalogues for that same locale and
// installs those it finds; one that fails is deleted and the other is still tried.
bool useChineseInterface(QCoreApplication& application)
{
    const QLocale system = QLocale::system();
    const QLocale chinese =
        system.language() == QLocale::Chinese ? system : QLocale(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);

    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool loaded = false;
    // The application owns them: they live as long as it does.
    for (const char* catalogue : {"qtbase", "qtmultimedia"}) {
        auto* translator = new QTranslator(&application);
        if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            // Only qtbase decides the result: with qtbase installed and qtmultimedia missing, the
            // function still returns true.
            loaded = loaded || QLatin1String(catalogue) == QLatin1String("qtbase");
        } else {
            delete translator;
        }
    }
    return loaded;
}

} // namespace tervalo::app
