// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QSqlDriver;
class QSqlError;

namespace tervalo::store {

// The engine failures the operator is told about in words of their own.
enum class FailureKind {
    Other,
    DiskFull,
    Locked, // a wait for another program's or workstation's lock ran out
    Deadlock,
    ReadOnly,
    ConnectionLost,    // an open connection to the server broke
    ServerUnreachable, // no connection to the server could be made
    CannotOpen,
    PermissionDenied,
    ValueTooLong,
    IoError,
    Corrupt,
};

// The kind of a failure of either engine: SQLite's result code (plain or
// extended) or PostgreSQL's SQLSTATE, both found in nativeErrorCode(); libpq
// gives no SQLSTATE for a connection it found gone, only its text.
FailureKind failureKind(const QSqlError& error);

// The reason as the operator reads it: for a known failure a Chinese
// description with the engine's own text after it, else the engine's text.
// Never empty: when the engine said nothing, what failed and the native code.
QString failureReason(const QSqlError& error, FailureKind kind, const QString& whatFailed = {});
QString failureReason(const QSqlError& error, const QString& whatFailed = {});

// Whether the server connection behind the driver is gone: closed, or found
// broken by libpq. Never for SQLite.
bool connectionLost(const QSqlDriver* driver);

} // namespace tervalo::store
