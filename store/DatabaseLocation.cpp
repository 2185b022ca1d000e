#include "DatabaseLocation.h"

#include "StoreError.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

namespace tervalo::store {

namespace {

bool isPostgresUrl(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// libpq keywords that may come with the URL; "password" is deliberately absent.
const QStringList AllowedOptions = {
    QStringLiteral("host"),
    QStringLiteral("sslmode"),
    QStringLiteral("sslrootcert"),
    QStringLiteral("sslcert"),
    QStringLiteral("sslkey"),
    QStringLiteral("connect_timeout"),
    QStringLiteral("application_name"),
    QStringLiteral("service"),
    QStringLiteral("passfile"),
    QStringLiteral("target_session_attrs"),
};

QString passwordRefusal()
{
    return QStringLiteral(
        "数据库地址中不得包含密码。请用 PGPASSWORD、~/.pgpass 或 PostgreSQL 服务文件提供密码。");
}

QString quotedForLibpq(QString value)
{
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

DatabaseLocation parsePostgresUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw StoreError(QStringLiteral("数据库地址格式不正确：%1").arg(url.errorString()));
    if (!url.password().isEmpty() || url.userInfo().contains(QLatin1Char(':')))
        throw StoreError(passwordRefusal());

    DatabaseLocation loc;
    loc.engine = DatabaseLocation::Engine::Postgres;
    loc.host = url.host();
    loc.port = url.port(-1);
    loc.user = url.userName();
    loc.databaseName = url.path().mid(1);

    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("password"))
            throw StoreError(passwordRefusal());
        if (!AllowedOptions.contains(key))
            throw StoreError(QStringLiteral("数据库地址中的选项“%1”不受支持").arg(key));
        // Qt passes the options on with ';' as separator.
        if (value.contains(QLatin1Char(';')))
            throw StoreError(QStringLiteral("数据库地址中选项“%1”的值不得包含分号").arg(key));
        if (key == QLatin1String("host"))
            loc.host = value;
        else
            loc.options.append({key, value});
    }
    return loc;
}

} // namespace

DatabaseLocation DatabaseLocation::parse(const QString& pathOrUrl)
{
    if (isPostgresUrl(pathOrUrl))
        return parsePostgresUrl(pathOrUrl);
    DatabaseLocation loc;
    loc.engine = Engine::Sqlite;
    loc.filePath = QDir::cleanPath(QDir::current().absoluteFilePath(pathOrUrl));
    return loc;
}

DatabaseLocation DatabaseLocation::resolve(const QString& commandLineValue, const QString& environmentValue,
                                           const QString& executableFolder)
{
    if (!commandLineValue.isEmpty())
        return parse(commandLineValue);
    if (!environmentValue.isEmpty())
        return parse(environmentValue);
    DatabaseLocation loc;
    loc.filePath = QDir(executableFolder).absoluteFilePath(QString::fromLatin1(DefaultFileName));
    return loc;
}

QString DatabaseLocation::displayName() const
{
    if (engine == Engine::Sqlite)
        return QDir::toNativeSeparators(filePath);
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += user + QLatin1Char('@');
    text += host;
    if (port > 0)
        text += QLatin1Char(':') + QString::number(port);
    return text + QLatin1Char('/') + databaseName;
}

QString DatabaseLocation::postgresConnectOptions() const
{
    QStringList parts;
    for (const auto& [key, value] : options)
        parts << key + QLatin1Char('=') + quotedForLibpq(value);
    return parts.join(QLatin1Char(';'));
}

} // namespace tervalo::store
