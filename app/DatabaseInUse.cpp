// SPDX-License-Identifier: GPL-3.0-or-later

#include "DatabaseInUse.h"

#include "CommandLine.h"
#include "store/StoreError.h"

#include <QDir>

namespace tervalo::app {

namespace {

using Origin = store::DatabaseLocation::Origin;

// Builds the texts that say which database is used and how it was found. Each origin maps to a
// short phrase in Chinese or English, and withOrigin() puts that phrase in brackets after the
// database's display name. databaseInUse() asks for Chinese outright, while databaseSearchHelp()
// takes the language from chineseMessages(), lists the five search places and then runs the real
// search to name the current result.
QString originText(const store::DatabaseLocation& location, bool chinese)
{
    switch (location.origin) {
    case Origin::CommandLine:
        return chinese ? QStringLiteral("由 --database 指定") : QStringLiteral("from --database");
    case Origin::Environment:
        return chinese ? QStringLiteral("由环境变量 TERVALO_DATABASE 指定")
                       : QStringLiteral("from TERVALO_DATABASE");
    case Origin::ConfigFile:
        return (chinese ? QStringLiteral("由 %1 指定") : QStringLiteral("from %1"))
            .arg(QDir::toNativeSeparators(location.configFile));
    case Origin::NextToProgram:
        return chinese ? QStringLiteral("程序旁的便携数据库")
                       : QStringLiteral("portable copy next to the program");
    case Origin::DataFolder:
        return chinese ? QStringLiteral("默认位置") : QStringLiteral("the default");
    case Origin::Given:
        break;
    }
    return {};
}

// A location with origin Given has no phrase, so its display name stands alone, without empty
// brackets.
QString withOrigin(const store::DatabaseLocation& location, bool chinese)
{
    const QString origin = originText(location, chinese);
    if (origin.isEmpty())
        return location.displayName();
    // Both values go into one arg() call, so a "%2" within the database name is not mistaken for
    // the second marker.
    return chinese ? QStringLiteral("%1（%2）").arg(location.displayName(), origin)
                   : QStringLiteral("%1 (%2)").arg(location.displayName(), origin);
}

} // namespace

QString databaseInUse(const store::DatabaseLocation& location)
{
    return withOrigin(location, true);
}

QString databaseSearchHelp(const store::DatabaseSearch& search)
{
    const bool chinese = chineseMessages();
    const QString dataFile = QDir::toNativeSeparators(
        search.dataFolder + QLatin1Char('/') + QLatin1String(store::DatabaseLocation::DefaultFileName));
    // Joined in list order: two files a and b read as "a, else b" in the English text.
    const QString configFiles =
        search.configFiles.join(chinese ? QStringLiteral("，否则 ") : QStringLiteral(", else "));
    QString text = chinese ? QStringLiteral("数据库（按以下顺序，先找到的为准）：\n"
                                            "  1. --database\n"
                                            "  2. 环境变量 TERVALO_DATABASE\n"
                                            "  3. 配置文件中的 database= 行：%1\n"
                                            "  4. 程序所在文件夹中的 Tervalo.db（便携副本）\n"
                                            "  5. %2（首次启动时自动创建）\n")
                                 .arg(configFiles, dataFile)
                           : QStringLiteral("Database (first found wins):\n"
                                            "  1. --database\n"
                                            "  2. the environment variable TERVALO_DATABASE\n"
                                            "  3. the database= line of a configuration file: %1\n"
                                            "  4. a Tervalo.db in the program's folder (a portable copy)\n"
                                            "  5. %2 (created at the first start)\n")
                                 .arg(configFiles, dataFile);
    // resolve() throws a StoreError when it cannot settle on a database. The help then ends with
    // that reason, so --help still prints the list of places.
    try {
        const auto location = store::DatabaseLocation::resolve(search);
        text += (chinese ? QStringLiteral("当前使用：%1") : QStringLiteral("In use now: %1"))
                    .arg(withOrigin(location, chinese));
    } catch (const store::StoreError& e) {
        text += (chinese ? QStringLiteral("当前无法确定数据库：%1")
                         : QStringLiteral("No database can be used now: %1"))
                    .arg(e.message());
    }
    return text;
}

} // namespace tervalo::app
