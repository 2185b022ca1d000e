// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineFailure.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <libpq-fe.h>

namespace tervalo::store {

namespace {

// SQLite's primary result codes; an extended code carries its primary one in its low byte.
enum SqliteCode {
    SqlitePerm = 3,
    SqliteBusy = 5,
    SqliteLocked = 6,
    SqliteReadOnly = 8,
    SqliteIoError = 10,
    SqliteCorrupt = 11,
    SqliteFull = 13,
    SqliteCantOpen = 14,
    SqliteTooBig = 18,
    SqliteAuth = 23,
    SqliteNotADatabase = 26,
};

// Masking reduces an extended code to its primary one: 778 & 0xff is 10, an I/O error, and 517 &
// 0xff is 5, a busy database.
FailureKind sqliteKind(int code)
{
    switch (code & 0xff) {
    case SqliteFull:
        return FailureKind::DiskFull;
    case SqliteBusy:
    case SqliteLocked:
        return FailureKind::Locked;
    case SqliteReadOnly:
        return FailureKind::ReadOnly;
    case SqliteCantOpen:
        return FailureKind::CannotOpen;
    case SqlitePerm:
    case SqliteAuth:
        return FailureKind::PermissionDenied;
    case SqliteIoError:
        return FailureKind::IoError;
    case SqliteCorrupt:
    case SqliteNotADatabase:
        return FailureKind::Corrupt;
    case SqliteTooBig:
        return FailureKind::ValueTooLong;
    default:
        return FailureKind::Other;
    }
}

FailureKind sqlStateKind(const QString& state)
{
    static const struct
    {
        const char* state;
        FailureKind kind;
    } exact[] = {
        {"53100", FailureKind::DiskFull},          {"55P03", FailureKind::Locked},
        {"40P01", FailureKind::Deadlock},          {"25006", FailureKind::ReadOnly},
        {"42501", FailureKind::PermissionDenied},  {"22001", FailureKind::ValueTooLong},
        {"57P01", FailureKind::ConnectionLost},    {"57P02", FailureKind::ConnectionLost},
        {"57P03", FailureKind::ServerUnreachable}, {"08001", FailureKind::ServerUnreachable},
        {"08004", FailureKind::ServerUnreachable}, {"58030", FailureKind::IoError},
        {"XX001", FailureKind::Corrupt},           {"XX002", FailureKind::Corrupt},
    };
    // The exact states are tried before the class test below. That way 08001 and 08004 count as an
    // unreachable server, while another state of class 08, such as 08006, counts as a lost
    // connection.
    for (const auto& e : exact) {
        if (state == QLatin1String(e.state))
            return e.kind;
    }
    // Class 08: connection exception.
    if (state.startsWith(QLatin1String("08")))
        return FailureKind::ConnectionLost;
    // A state outside the table is not an error here; the operator then reads the engine's own
    // text.
    return FailureKind::Other;
}

// libpq's own messages carry no SQLSTATE; these are its English ones.
FailureKind libpqTextKind(const QString& text)
{
    static const char* const unreachable[] = {
        "Connection refused",
        "could not connect",
        "No route to host",
        "Network is unreachable",
        "timeout expired",
        "could not translate host name",
        "the database system is starting up",
        "the database system is shutting down",
    };
    static const char* const lost[] = {
        "server closed the connection unexpectedly",
        "no connection to the server",
        "terminating connection",
        "could not send data to server",
        "could not receive data from server",
        "connection not open",
        "SSL connection has been closed unexpectedly",
        "SSL SYSCALL error: EOF detected",
    };
    // The order decides for a text that fits both lists: "could not connect" together with "server
    // closed the connection unexpectedly" is an unreachable server, not a lost connection. Case is
    // ignored.
    for (const char* pattern : unreachable) {
        if (text.contains(QLatin1String(pattern), Qt::CaseInsensitive))
            return FailureKind::ServerUnreachable;
    }
    for (const char* pattern : lost) {
        if (text.contains(QLatin1String(pattern), Qt::CaseInsensitive))
            return FailureKind::ConnectionLost;
    }
    // A message in another language matches no pattern and ends here.
    return FailureKind::Other;
}

// An empty result means there are no words for this kind, and failureReason then falls back on the
// engine's text. The switch has no default, so a compiler can warn when a new kind is left out.
QString description(FailureKind kind)
{
    switch (kind) {
    case FailureKind::Other:
        return {};
    case FailureKind::DiskFull:
        return QStringLiteral("磁盘空间已满，数据库无法写入");
    case FailureKind::Locked:
        return QStringLiteral("数据库正被其他程序或工作站锁定，等候超时仍未解锁");
    case FailureKind::Deadlock:
        return QStringLiteral("与其他工作站的操作互相等待（死锁），本次操作已撤销");
    case FailureKind::ReadOnly:
        return QStringLiteral("数据库只允许读取，不能写入");
    case FailureKind::ConnectionLost:
        return QStringLiteral("与数据库服务器的连接已断开");
    case FailureKind::ServerUnreachable:
        return QStringLiteral("无法连接数据库服务器");
    case FailureKind::CannotOpen:
        return QStringLiteral("无法打开数据库文件");
    case FailureKind::PermissionDenied:
        return QStringLiteral("没有操作数据库的权限");
    case FailureKind::ValueTooLong:
        return QStringLiteral("填写的内容超出了字段允许的长度");
    case FailureKind::IoError:
        return QStringLiteral("读写数据库文件时出错");
    case FailureKind::Corrupt:
        return QStringLiteral("数据库文件已损坏");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// The engine's own words, on one line; Qt's words only when the engine said nothing.
QString engineText(const QSqlError& error)
{
    // simplified() turns line breaks and runs of spaces into single spaces, so that a message of
    // several lines fits into one sentence.
    const QString text = error.databaseText().simplified();
    return text.isEmpty() ? error.driverText().simplified() : text;
}

} // namespace

// Chooses the decoder by the form of the native code. The length is tested first because a
// SQLSTATE may consist of digits alone: "53100" read as a SQLite code would give 53100 & 0xff =
// 108, and the full disk would be reported as Other.
FailureKind failureKind(const QSqlError& error)
{
    const QString code = error.nativeErrorCode().trimmed();
    if (code.size() == 5) // a SQLSTATE; SQLite's codes have at most four digits
        return sqlStateKind(code);
    bool numeric = false;
    const int sqliteCode = code.toInt(&numeric);
    // An empty code does not parse, and zero names no failure; both leave the text as the sole
    // clue.
    if (numeric && sqliteCode > 0)
        return sqliteKind(sqliteCode);
    return libpqTextKind(error.databaseText());
}

// Tries three sources in turn: the description with the engine's text in brackets, the engine's
// text alone, and last a sentence built from whatFailed and the native code. The kind is passed
// in, so a caller may name one that differs from what failureKind would find.
QString failureReason(const QSqlError& error, FailureKind kind, const QString& whatFailed)
{
    const QString described = description(kind);
    const QString text = engineText(error);
    if (!described.isEmpty())
        return text.isEmpty() ? described : described + QStringLiteral("（") + text + QStringLiteral("）");
    if (!text.isEmpty())
        return text;
    // An empty whatFailed gives a general "database operation failed", so the sentence has a
    // subject either way.
    const QString what =
        whatFailed.isEmpty() ? QStringLiteral("数据库操作失败") : whatFailed + QStringLiteral("失败");
    const QString code = error.nativeErrorCode().trimmed();
    return what + (code.isEmpty() ? QStringLiteral("，数据库没有说明原因，也没有给出错误代码")
                                  : QStringLiteral("，数据库没有说明原因（错误代码 %1）").arg(code));
}

QString failureReason(const QSqlError& error, const QString& whatFailed)
{
    return failureReason(error, failureKind(error), whatFailed);
}

// Judges from what the client already knows and sends nothing to the server. A null driver, or one
// for another engine, is not lost.
bool connectionLost(const QSqlDriver* driver)
{
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return false;
    if (!driver->isOpen())
        return true;
    const QVariant handle = driver->handle();
    // Qt names the handle's type by the struct behind libpq's typedef.
    const char* type = handle.isValid() ? handle.typeName() : "";
    // The type name is checked before the cast, because reading a handle of another type as a
    // PGconn pointer would be undefined. An unknown type gives no verdict, hence false.
    if (qstrcmp(type, "pg_conn*") != 0 && qstrcmp(type, "PGconn*") != 0)
        return false;
    // constData() points at the pointer stored in the variant, not at the connection, so one
    // dereference is needed.
    PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
    // PQstatus returns the state libpq last noted. A server that went away unnoticed still looks
    // connected until some operation fails.
    return !connection || PQstatus(connection) == CONNECTION_BAD;
}

} // namespace tervalo::store
