// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MdbRowConversion.h"

#include <QString>
#include <QtGlobal>

namespace tervalo::transfer {

// A checksum over every column of every record, the same whatever engine
// holds them and in whatever order they are read: each record is hashed on
// its values in the program's form, and the record hashes are added up.
class RecordChecksum
{
  public:
    void add(const RecordValues& values);
    // A row of another table, each value as its text (Null where it has none).
    void addTexts(const std::vector<QVariant>& texts);

    qint64 records() const { return m_records; }
    QString hex() const;
    bool operator==(const RecordChecksum& other) const = default;

  private:
    void addDigest(const QByteArray& digest);

    quint64 m_low = 0;
    quint64 m_high = 0;
    qint64 m_records = 0;
};

} // namespace tervalo::transfer
