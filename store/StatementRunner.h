// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Connection.h"
#include "Statement.h"

#include <QSqlQuery>

namespace tervalo::store {

// Prepares and runs a statement with its values bound, forward only.
QSqlQuery runSelect(Connection& connection, const QString& selectList, const Statement& statement);
// Values in the engine's form for binding.
QVariantList boundValues(const Connection& connection, const QVariantList& values);
// Prepares and runs any statement with values already in the engine's form.
QSqlQuery runPrepared(QSqlDatabase& db, const QString& sql, const QVariantList& values);

} // namespace tervalo::store
