// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordBinding.h"

#include "NullableDateEdit.h"
#include "store/RecordDataset.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <algorithm>

namespace tervalo::app {

namespace {

// Carries values both ways between form fields and the dataset's current record. Each bind()
// stores a show and a read-only function in m_fields; refresh() runs these over all fields, while
// a typed text is cut by withinLimit() and passed to write(). m_showing and m_writing keep the two
// directions from setting each other off. An empty text is written as a null QVariant.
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
    // A change signalled while write() runs stems from the field itself; refilling it then would
    // move the cursor under the operator's typing.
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
        // Cleared on a throw too, or later record changes would no longer refresh the fields.
        m_writing = false;
        throw;
    }
    m_writing = false;
}

LimitedText RecordBinding::withinLimit(const QString& column, const QString& typed, int cursor,
                                       int limit) const
{
    if (limit <= 0)
        return {typed, cursor};
    // The column still holds the text from before this edit. With limit 10 and 14 characters held,
    // 14 stay allowed; once the text is down to 12, only 12 are.
    const qsizetype held = characterCount(m_dataset.value(column).toString());
    return cutToLimit(typed, cursor, std::max<qsizetype>(limit, held));
}

// The stored functions keep the bare widget pointer, so the widget must live as long as refresh()
// may run. textEdited reports the operator's edits only, not setText(), so neither showing a
// record nor putting back a cut text runs the slot again.
void RecordBinding::bind(QLineEdit* edit, const QString& column, int limit)
{
    m_fields.push_back({column, [edit](const QVariant& v) { edit->setText(shownText(v)); },
                        [edit](bool ro) { edit->setReadOnly(ro); }});
    connect(edit, &QLineEdit::textEdited, this, [this, edit, column, limit](const QString& typed) {
        const LimitedText kept = withinLimit(column, typed, edit->cursorPosition(), limit);
        if (kept.text != typed) {
            edit->setText(kept.text);
            edit->setCursorPosition(kept.cursor);
        }
        write(column, textOrNull(kept.text));
    });
}

void RecordBinding::bind(QComboBox* combo, const QString& column, int limit)
{
    m_fields.push_back({column,
                        [combo](const QVariant& v) {
                            // A fixed list has no text to set: findText() gives -1 for a value it
                            // lacks, which leaves the combo box without a selection.
                            if (combo->isEditable())
                                combo->setEditText(shownText(v));
                            else
                                combo->setCurrentIndex(combo->findText(shownText(v)));
                        },
                        [combo](bool ro) {
                            if (combo->lineEdit())
                                combo->lineEdit()->setReadOnly(ro);
                        }});
    if (!combo->isEditable())
        return;
    connect(combo, &QComboBox::editTextChanged, this, [this, combo, column, limit](const QString& typed) {
        if (m_showing)
            return;
        const LimitedText kept = withinLimit(column, typed, combo->lineEdit()->cursorPosition(), limit);
        if (kept.text != typed) {
            // Putting back the cut text would emit editTextChanged again and run this slot inside
            // itself.
            const QSignalBlocker block(combo);
            combo->lineEdit()->setText(kept.text);
            combo->lineEdit()->setCursorPosition(kept.cursor);
        }
        write(column, textOrNull(kept.text));
    });
}

void RecordBinding::bind(QPlainTextEdit* memo, const QString& column, int limit)
{
    m_fields.push_back({column, [memo](const QVariant& v) { memo->setPlainText(shownText(v)); },
                        [memo](bool ro) { memo->setReadOnly(ro); }});
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, column, limit] {
        if (m_showing)
            return;
        const QString typed = memo->toPlainText();
        const LimitedText kept = withinLimit(column, typed, memo->textCursor().position(), limit);
        if (kept.text != typed) {
            // setPlainText() emits textChanged and puts the cursor at the start, hence the block
            // and the cursor set by hand.
            const QSignalBlocker block(memo);
            memo->setPlainText(kept.text);
            QTextCursor cursor = memo->textCursor();
            cursor.setPosition(kept.cursor);
            memo->setTextCursor(cursor);
        }
        write(column, textOrNull(kept.text));
    });
}

void RecordBinding::bind(NullableDateEdit* dateEdit, const QString& column)
{
    m_fields.push_back({column, [dateEdit](const QVariant& v) { dateEdit->setDate(v.toDateTime().date()); },
                        [dateEdit](bool ro) { dateEdit->setReadOnly(ro); }});
    connect(dateEdit, &NullableDateEdit::dateEdited, this, [this, column](const QDate& date) {
        // The column is given a date with a time, so a date goes in as midnight; the show function
        // takes the date part back out.
        write(column, date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant());
    });
}

void RecordBinding::refresh()
{
    const bool hasRecord = m_dataset.isActive() && m_dataset.currentIndex() >= 0;
    // Combo boxes and memos also signal when filled by code; the flag keeps those signals from
    // writing to the record.
    m_showing = true;
    for (const Field& f : m_fields) {
        f.show(m_dataset.value(f.column));
        // Without a record there is nothing to type into.
        f.setReadOnly(!hasRecord);
    }
    m_showing = false;
}

} // namespace tervalo::app
