// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace tervalo::store::searchkeys {

// The quick find's keys of one record, made from its stored values (pinyin
// through ICU): what the key tables must hold for it.

// The row key and the columns the keys are made of, as a select list.
QString keyColumnList();
// The key columns' values of a row read with keyColumnList() (the row key first).
QStringList valuesOf(const QSqlQuery& row);

// The keys a name is found by as a range on them: its pinyin prefixes, every
// tail of the name itself, so that any part of it begins one, and the pinyin
// prefixes of its given name, each as givenNameKey() makes it.
QStringList nameKeys(const QString& name);
// A given name's pinyin key as it is stored and looked for: after a space,
// which begins no other key and nothing typed (the text is trimmed), so that
// only this form finds it and a match by the given name alone is told apart.
QString givenNameKey(const QString& pinyinKey);
// A name's keys as one text: each follows a line break, so that a part typed
// is found as the start of one.
QString joinedNameKeys(const QString& name);
// The text found by its parts, of values as valuesOf() gives them.
QString textOf(const QStringList& values);

} // namespace tervalo::store::searchkeys
