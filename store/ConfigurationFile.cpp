// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConfigurationFile.h"

#include "DatabaseLocation.h"
#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tervalo::store {

namespace {

bool looksLikeUrl(const QString& value)
{
    return !urlScheme(value).isEmpty();
}

// A URL comes back untouched. Read from /etc/tervalo.conf, "data/a.db" becomes "/etc/data/a.db",
// while an absolute path is merely tidied by cleanPath.
QString pathFromFile(const QString& value, const QString& configFile)
{
    if (looksLikeUrl(value))
        return value;
    // mid(1) drops just the tilde, so "~/a.db" gives the home folder plus "/a.db". "~ann/a.db"
    // does not match and counts as a relative path.
    if (value == QLatin1String("~") || value.startsWith(QLatin1String("~/")))
        return QDir::homePath() + value.mid(1);
    return QDir::cleanPath(QFileInfo(configFile).absoluteDir().absoluteFilePath(value));
}

} // namespace

std::optional<QString> readConfiguredDatabase(const QString& configFile)
{
    QFile file(configFile);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw StoreError(QStringLiteral("无法读取配置文件 %1：%2").arg(configFile, file.errorString()));

    std::optional<QString> database;
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        // The first '=' splits the line, so the value may hold more of them. Without one, equals
        // is -1 and the line is refused before its key is judged.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = line.left(equals).trimmed().toLower();
        const QString where = QStringLiteral("%1 第 %2 行").arg(configFile).arg(lineNumber);
        if (equals < 0)
            throw StoreError(QStringLiteral("%1：应为“database=数据库”").arg(where));
        // Tested by containment and ahead of the unknown-key check, so "dbpassword" gets this
        // message too.
        if (key.contains(QLatin1String("password")))
            throw StoreError(QStringLiteral("%1：配置文件中不得包含密码。请用 ~/.pgpass 或 PostgreSQL "
                                            "服务文件提供密码。")
                                 .arg(where));
        if (key != QLatin1String("database"))
            throw StoreError(QStringLiteral("%1：未知的设置“%2”").arg(where, key));
        const QString value = line.mid(equals + 1).trimmed();
        if (value.isEmpty())
            throw StoreError(QStringLiteral("%1：database= 后面缺少数据库").arg(where));
        // A later database= line replaces an earlier one; reading goes on, so the remaining lines
        // are still checked.
        database = pathFromFile(value, configFile);
    }
    return database;
}

} // namespace tervalo::store
