#include "RecordBinding.h"

#include "NullableDateEdit.h"
#include "store/RecordDataset.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tervalo::app {

namespace {

QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString shownText(const QVariant& value)
{
    return value.isValid() ? value.toString() : QString();
}

} // namespace

RecordBinding::RecordBinding(store::RecordDataset& dataset, QObject* parent)
    : QObject(parent), m_dataset(dataset)
{
    connect(&m_dataset, &store::RecordDataset::currentRecordChanged, this, [this] {
        if (!m_writing)
            refresh();
    });
}

void RecordBinding::write(const QString& column, const QVariant& value)
{
    if (m_showing || m_dataset.currentIndex() < 0)
        return;
    m_writing = true;
    try {
        m_dataset.setValue(column, value);
    } catch (...) {
        m_writing = false;
        throw;
    }
    m_writing = false;
}

void RecordBinding::bind(QLineEdit* edit, const QString& column)
{
    m_fields.push_back({column, [edit](const QVariant& v) { edit->setText(shownText(v)); },
                        [edit](bool ro) { edit->setReadOnly(ro); }});
    connect(edit, &QLineEdit::textEdited, this,
            [this, column](const QString& text) { write(column, textOrNull(text)); });
}

void RecordBinding::bind(QComboBox* combo, const QString& column)
{
    m_fields.push_back({column,
                        [combo](const QVariant& v) {
                            if (combo->isEditable())
                                combo->setEditText(shownText(v));
                            else
                                combo->setCurrentIndex(combo->findText(shownText(v)));
                        },
                        [combo](bool ro) {
                            if (combo->lineEdit())
                                combo->lineEdit()->setReadOnly(ro);
                        }});
    if (combo->isEditable())
        connect(combo, &QComboBox::editTextChanged, this,
                [this, column](const QString& text) { write(column, textOrNull(text)); });
}

void RecordBinding::bind(QPlainTextEdit* memo, const QString& column, int maxLength)
{
    m_fields.push_back({column, [memo](const QVariant& v) { memo->setPlainText(shownText(v)); },
                        [memo](bool ro) { memo->setReadOnly(ro); }});
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, column, maxLength] {
        if (m_showing)
            return;
        QString text = memo->toPlainText();
        if (maxLength > 0 && text.size() > maxLength) {
            // A memo on a sized column takes no more than the column holds.
            const QSignalBlocker block(memo);
            text.truncate(maxLength);
            memo->setPlainText(text);
            memo->moveCursor(QTextCursor::End);
        }
        write(column, textOrNull(text));
    });
}

void RecordBinding::bind(NullableDateEdit* dateEdit, const QString& column)
{
    m_fields.push_back({column, [dateEdit](const QVariant& v) { dateEdit->setDate(v.toDateTime().date()); },
                        [dateEdit](bool ro) { dateEdit->setReadOnly(ro); }});
    connect(dateEdit, &NullableDateEdit::dateEdited, this, [this, column](const QDate& date) {
        write(column, date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant());
    });
}

void RecordBinding::refresh()
{
    const bool hasRecord = m_dataset.isActive() && m_dataset.currentIndex() >= 0;
    m_showing = true;
    for (const Field& f : m_fields) {
        f.show(m_dataset.value(f.column));
        // Without a record there is nothing to type into.
        f.setReadOnly(!hasRecord);
    }
    m_showing = false;
}

} // namespace tervalo::app
