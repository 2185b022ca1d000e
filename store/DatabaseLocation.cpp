// SPDX-License-Identifier: GPL-3.0-or-later

#include "DatabaseLocation.h"

#include "ConfigurationFile.h"
#include "StoreError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace tervalo::store {

namespace {

// Schemes are compared without regard to case. Any other scheme is left for parse() to refuse.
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

// Does not repeat the address, as the message would then show the password.
QString passwordRefusal()
{
    return QStringLiteral(
        "数据库地址中不得包含密码。请用 PGPASSWORD、~/.pgpass 或 PostgreSQL 服务文件提供密码。");
}

// Backslashes are doubled first; the other way round, those added before quotes would be doubled
// too. The value a\b'c becomes 'a\\b\'c'.
QString quotedForLibpq(QString value)
{
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// Looked for in the text itself, before any parsing whose error could quote it.
bool carriesPassword(const QString& text)
{
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const QString afterScheme = schemeEnd < 0 ? text : text.mid(schemeEnd + 3);
    const qsizetype authorityEnd = afterScheme.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    const QString authority = authorityEnd < 0 ? afterScheme : afterScheme.left(authorityEnd);
    // In user:word@server the part before the last @ holds a colon, so it carries a password; in
    // server:5432 there is no @, so the port's colon does not count. The last @ is taken because a
    // password may contain one itself.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0 && authority.left(at).contains(QLatin1Char(':')))
        return true;
    const qsizetype queryStart = text.indexOf(QLatin1Char('?'));
    if (queryStart < 0)
        return false;
    // Names are percent-decoded before comparing, so pass%77ord is found as well. Splitting at ';'
    // and '#' too finds the word behind separators that QUrlQuery would not split at.
    for (const QString& item : text.mid(queryStart + 1).split(QRegularExpression(QStringLiteral("[&;#]")))) {
        const QString key = QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toUtf8());
        if (key.trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

DatabaseLocation parsePostgresUrl(const QString& text)
{
    if (carriesPassword(text))
        throw StoreError(passwordRefusal());
    // Strict mode reports a malformed URL where the tolerant one would quietly correct it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw StoreError(QStringLiteral("数据库地址格式不正确：%1").arg(url.errorString()));

    DatabaseLocation loc;
    loc.engine = DatabaseLocation::Engine::Postgres;
    loc.host = url.host();
    loc.port = url.port(-1);
    loc.user = url.userName();
    // The path begins with a slash: /clinic gives clinic. Without a path the name stays empty.
    loc.databaseName = url.path().mid(1);

    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("password"))
            throw StoreError(passwordRefusal());
        // Refused, not skipped, so that a mistyped option cannot silently go without effect. The
        // comparison heeds case.
        if (!AllowedOptions.contains(key))
            throw StoreError(QStringLiteral("数据库地址中的选项“%1”不受支持").arg(key));
        // Qt passes the options on with ';' as separator.
        if (value.contains(QLatin1Char(';')))
            throw StoreError(QStringLiteral("数据库地址中选项“%1”的值不得包含分号").arg(key));
        // Replaces the host from the URL's main part. This is how a socket folder is given, which
        // cannot stand there because of its slashes. It stays out of the options, so the host is
        // kept in one place.
        if (key == QLatin1String("host"))
            loc.host = value;
        else
            loc.options.append({key, value});
    }
    return loc;
}

DatabaseLocation withOrigin(DatabaseLocation location, DatabaseLocation::Origin origin,
                            const QString& configFile = {})
{
    location.origin = origin;
    location.configFile = configFile;
    return location;
}

// XDG base folders must be absolute; anything else is ignored as the standard says.
QString baseFolder(const char* variable, const QString& fallbackUnderHome)
{
    // A relative value such as conf counts as unset, just like an empty one.
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

} // namespace

DatabaseLocation DatabaseLocation::parse(const QString& pathOrUrl)
{
    if (isPostgresUrl(pathOrUrl))
        return parsePostgresUrl(pathOrUrl);
    const QString scheme = urlScheme(pathOrUrl);
    if (!scheme.isEmpty())
        throw StoreError(QStringLiteral("不支持的数据库地址类型“%1://”：只能用 SQLite 文件路径或 "
                                        "postgresql:// 地址")
                             .arg(scheme));
    DatabaseLocation loc;
    loc.engine = Engine::Sqlite;
    // Made absolute at once, so a later change of the working folder does not move the database.
    // From /home/a, ../x.db becomes /home/x.db. Whether the file exists is not asked.
    loc.filePath = QDir::cleanPath(QDir::current().absoluteFilePath(pathOrUrl));
    return loc;
}

DatabaseLocation DatabaseLocation::resolve(const DatabaseSearch& search)
{
    // An empty text counts as not given and lets the next place have its turn.
    if (!search.commandLine.isEmpty())
        return withOrigin(parse(search.commandLine), Origin::CommandLine);
    if (!search.environment.isEmpty())
        return withOrigin(parse(search.environment), Origin::Environment);
    for (const QString& file : search.configFiles) {
        // Only a file that names no database is passed over. One whose value cannot be parsed ends
        // the search with an error naming the file, so that the program does not quietly open some
        // other database.
        const auto configured = readConfiguredDatabase(file);
        if (!configured)
            continue;
        try {
            return withOrigin(parse(*configured), Origin::ConfigFile, file);
        } catch (const StoreError& e) {
            throw StoreError(QStringLiteral("%1：%2").arg(file, e.message()));
        }
    }
    const QString fileName = QString::fromLatin1(DefaultFileName);
    const QString portable = QDir(search.executableFolder).absoluteFilePath(fileName);
    // QDir takes an empty folder for the current one, so without this test a Tervalo.db lying
    // there would pass for a portable copy.
    if (!search.executableFolder.isEmpty() && QFileInfo::exists(portable))
        return withOrigin(parse(portable), Origin::NextToProgram);
    return withOrigin(parse(QDir(search.dataFolder).absoluteFilePath(fileName)), Origin::DataFolder);
}

DatabaseSearch DatabaseSearch::forThisUser(const QString& commandLine, const QString& executableFolder)
{
    // Only gathers the places; the files are read in resolve(). The user's configuration file
    // stands first, so it wins over the workstation's.
    DatabaseSearch search;
    search.commandLine = commandLine;
    search.environment = qEnvironmentVariable(DatabaseLocation::EnvironmentVariable);
    search.configFiles = {baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) +
                              QStringLiteral("/Tervalo/tervalo.conf"),
                          QStringLiteral("/etc/tervalo.conf")};
    search.executableFolder = executableFolder;
    search.dataFolder =
        baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Tervalo");
    return search;
}

QString DatabaseLocation::displayName() const
{
    // The further options are left out, so two locations that differ only in them look alike. A
    // port of -1 is left out too.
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
    // A variable that is set but empty counts as no choice.
    bool timeoutChosen = !qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT");
    for (const auto& [key, value] : options) {
        parts << key + QLatin1Char('=') + quotedForLibpq(value);
        // A service counts as a choice because its file may hold a timeout, which a value passed
        // here would override.
        timeoutChosen =
            timeoutChosen || key == QLatin1String("connect_timeout") || key == QLatin1String("service");
    }
    // A server that cannot be reached is given up after a while, not when TCP
    // gives up minutes later with the window waiting; unless the administrator
    // chose a time (in the URL, a service file or the environment).
    if (!timeoutChosen)
        parts << QStringLiteral("connect_timeout='10'");
    // For sslmode=require and no chosen timeout this gives sslmode='require';connect_timeout='10'.
    // The separator is not escaped within values, which is why parsePostgresUrl() refuses a
    // semicolon in one.
    return parts.join(QLatin1Char(';'));
}

QString urlScheme(const QString& text)
{
    // Scanned by hand: compiling a regular expression would cost the start-up more than the scan.
    const auto isLetter = [](QChar c) { return c.isLetter() && c.unicode() < 0x80; };
    // The first character must be a letter, so an absolute path is ruled out at once. The limit
    // 0x80 keeps out letters beyond ASCII, which isLetter() alone accepts.
    if (text.isEmpty() || !isLetter(text.front()))
        return {};
    qsizetype end = 1;
    while (end < text.size() && (isLetter(text[end]) || (text[end] >= u'0' && text[end] <= u'9') ||
                                 text[end] == u'+' || text[end] == u'.' || text[end] == u'-'))
        ++end;
    return QStringView(text).mid(end).startsWith(u"://") ? text.left(end) : QString();
}

} // namespace tervalo::store
