// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tervalo::store {

// One statement a dataset runs: "SELECT <select list> FROM ... WHERE (<where>)
// <order by>", with '?' for every run-time value. An empty select list means
// the dataset's own columns. The condition stands apart from the FROM part, so
// that the search dataset adds its filters as further bracketed conditions.
struct Statement
{
    QString from{};  // "FROM ..."
    QString where{}; // one condition; empty: every row
    QVariantList binds{};
    QString selectList{};
    QString orderBy{};
    // For a list that holds nearly the whole table: the table's other rows
    // ("FROM ... WHERE ..."), so that the list is counted as the table's size
    // less these, which the database answers from its indexes at once.
    QString othersRest{};
    QVariantList othersBinds{};
    // For a list whose row keys a table of their own holds: "FROM ..." with
    // one row per record of the list, counted without the examination table.
    QString countRest{};
    QVariantList countBinds{};
    // Values of the '?' in `orderBy`, bound after the condition's and those
    // of any condition added to it.
    QVariantList orderBinds{};
    // The condition, in a form for a list sorted by one of its columns, with
    // the same values; empty when `where` serves every order. (A condition
    // written for walking the statement's own order reads every row when
    // another order is asked for.)
    QString whereInColumnOrder{};
    // The list's length as counted when the statement was made, so that its
    // first opening does not count it again; -1: not counted.
    qint64 counted = -1;

    QString sql(const QString& defaultSelectList) const;
    // The FROM part and the WHERE part, where `where` and each further
    // condition must all hold, each in brackets.
    QString rest(const QStringList& furtherConditions = {}) const;
    // One condition that holds where each of them holds, each in brackets; empty for none.
    static QString allOf(const QStringList& conditions);
};

// Conditions that rows must all meet, with the values of their '?' in
// order; each is bracketed where it is added to a statement.
struct Restriction
{
    QStringList conditions{};
    QVariantList binds{};

    bool isEmpty() const { return conditions.isEmpty(); }
};

namespace statements {

// The FROM part of a statement on the examination table.
QString fromExaminationTable();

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
// The same terms without "ORDER BY", to follow others.
QString serialTermsDescending();

} // namespace statements
} // namespace tervalo::store
