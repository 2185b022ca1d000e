// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tervalo::store {

enum class ColumnKind { Text, Integer, Memo, DateTime, Blob };

struct ColumnSpec
{
    const char* name; // UTF-8, spelled exactly as the examination table has it
    ColumnKind kind;
    int size; // characters, for Text; 0 otherwise
};

namespace schema {

inline constexpr const char* TableName = "tblTervalo";
// Our surrogate key; tables made by other software may lack it.
inline constexpr const char* RowKey = "RecordId";

inline constexpr int ColumnCount = 65;
extern const std::array<ColumnSpec, ColumnCount> Columns;

QString columnName(int index);
std::optional<int> indexOf(const QString& name);
const ColumnSpec& column(const QString& name); // throws StoreError for an unknown name
QString kindName(ColumnKind kind);

// Names used by more than one subsystem.
inline constexpr const char* SerialNo = "SerialNo";
inline constexpr const char* TestDate = "TestDate";
inline constexpr const char* Name = "Name";
inline constexpr const char* Sex = "Sex";
inline constexpr const char* BirthDate = "BirthDate";
inline constexpr const char* Pic = "PIC";

} // namespace schema
} // namespace tervalo::store
