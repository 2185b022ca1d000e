#pragma once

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

    void bind(QLineEdit* edit, const QString& column);
    void bind(QComboBox* combo, const QString& column);
    // `maxLength` 0: no limit (memo columns).
    void bind(QPlainTextEdit* memo, const QString& column, int maxLength);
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

    store::RecordDataset& m_dataset;
    std::vector<Field> m_fields;
    bool m_showing = false; // set while fields are filled from the record
    bool m_writing = false; // set while a field writes into the record
};

} // namespace tervalo::app
