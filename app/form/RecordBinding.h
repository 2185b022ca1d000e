// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "TextLimit.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace tervalo::store {
class RecordDataset;
}

namespace tervalo::app {

class NullableDateEdit;

// Binds each field to a column of the record dataset's current record: the
// field shows the column, and what the operator types goes into the record
// buffer (an emptied field makes the column Null). Nothing reaches the table
// except through the dataset's save.
class RecordBinding : public QObject
{
    Q_OBJECT
  public:
    explicit RecordBinding(store::RecordDataset& dataset, QObject* parent = nullptr);

    // `limit`: the most characters the column holds; 0: no limit.
    void bind(QLineEdit* edit, const QString& column, int limit);
    void bind(QComboBox* combo, const QString& column, int limit);
    void bind(QPlainTextEdit* memo, const QString& column, int limit);
    void bind(NullableDateEdit* dateEdit, const QString& column);

    // Shows the current record in every field.
    void refresh();

  private:
    struct Field
    {
        QString column;
        std::function<void(const QVariant&)> show;
        std::function<void(bool)> setReadOnly;
    };
    void write(const QString& column, const QVariant& value);
    // What was typed, cut to the column's limit at whole characters; a text
    // that already held more (stored by an older version) may only shrink.
    LimitedText withinLimit(const QString& column, const QString& typed, int cursor, int limit) const;

    store::RecordDataset& m_dataset;
    std::vector<Field> m_fields;
    bool m_showing = false; // set while fields are filled from the record
    bool m_writing = false; // set while a field writes into the record
};

} // namespace tervalo::app
