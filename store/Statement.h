#pragma once

#include <QString>
#include <QVariantList>

namespace tervalo::store {

// One statement a dataset runs: "SELECT <select list> <rest>", with '?' for
// every run-time value. An empty select list means the dataset's own columns.
struct Statement
{
    QString rest;
    QVariantList binds;
    QString selectList;
};

namespace statements {

// A set that no record is in: opened only to start a blank record.
Statement noRecordAtStartup();
Statement noRecordForNew();
// One row with one column "SerialNo": the greatest serial number of the
// date prefix (numerically: a nine-character number ranks above the
// eight-character ones), Null when the day has none.
Statement greatestSerialOfDay(const QString& datePrefix);
Statement recordsByName(const QString& name);
Statement recordsByTestDate(const QDate& date);
Statement recordsWithTestDate();
Statement recordBySerialNo(const QString& serialNo);

// Greatest serial number first; a day's longer numbers above its shorter ones.
QString serialOrderDescending();

} // namespace statements
} // namespace tervalo::store
