// SPDX-License-Identifier: GPL-3.0-or-later

#include "NullableDateEdit.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervalo::app {

// Joins a line edit and a calendar button into a date field in which m_date is the value and the
// line's text only its source or its display. Typing goes through onTextEdited() and parse(); keys
// and the calendar go through editTo(); both end in dateEdited, while setDate() alone stays
// silent. eventFilter() on the line catches the stepping keys and the loss of focus, where left()
// either puts the text into the display format or queues refuseInvalidText().
NullableDateEdit::NullableDateEdit(std::function<QDate()> today, QWidget* parent)
    : QWidget(parent), m_today(std::move(today)), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setAutoRaise(false); // drawn raised, like the combo boxes' buttons
    // A click on the button must not take the focus from the line, or left() would see the field
    // as left.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setFixedWidth(17);
    m_edit->setMaxLength(11); // 1990年12月31日
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, &NullableDateEdit::onTextEdited);
    connect(m_button, &QToolButton::clicked, this, &NullableDateEdit::showCalendar);
}

// Three results: a null date for blank text, a valid date, or nullopt. The formats are tried in
// turn and the first that reads the text wins: "1990.2.3" fails the first three and is read by the
// fourth as 3 February 1990.
std::optional<QDate> NullableDateEdit::parse(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    // Each form reads the whole text, so that 1990-02-31 is no date rather than 1990-02-03.
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"),
          QStringLiteral("yyyy.M.d"), QStringLiteral("yyyyMMdd"), QStringLiteral("yyyy年M月d日")}) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

bool NullableDateEdit::holdsInvalidText() const
{
    return !parse(m_edit->text()).has_value();
}

bool NullableDateEdit::refuseInvalidText()
{
    // Clearing the mark first lets a direct call stand in for the queued one, so that the same
    // text is not refused twice.
    m_refusalDue = false;
    if (!holdsInvalidText())
        return false;
    Q_EMIT textRefused(m_edit->text().trimmed());
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->selectAll();
    return true;
}

void NullableDateEdit::left(Qt::FocusReason reason)
{
    // A message box or the calendar took the focus: the operator is still here.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (!holdsInvalidText()) {
        // Typed "1990.2.3" has already made m_date 1990-02-03, so the text is rewritten without
        // dateEdited; blanks alone become an empty line.
        if (m_edit->text() != (m_date.isValid() ? m_date.toString(displayFormat()) : QString()))
            setDate(m_date); // every date in one form
        return;
    }
    // Told once the focus has settled, not from inside its change.
    if (!m_refusalDue) {
        m_refusalDue = true;
        QTimer::singleShot(0, this, [this] {
            if (m_refusalDue)
                refuseInvalidText();
        });
    }
}

void NullableDateEdit::setDate(const QDate& date)
{
    m_date = date.isValid() ? date : QDate();
    // setText() does not emit textEdited, so onTextEdited() is not called back.
    m_edit->setText(m_date.isValid() ? m_date.toString(displayFormat()) : QString());
}

QString NullableDateEdit::text() const
{
    return m_edit->text();
}

void NullableDateEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_edit->setReadOnly(readOnly);
    m_button->setEnabled(!readOnly);
}

void NullableDateEdit::onTextEdited(const QString& text)
{
    // Text that is no date (yet) holds no date: never an earlier prefix's.
    const QDate date = parse(text).value_or(QDate());
    // In an empty field, typing up to "1990-1" leaves m_date null and emits nothing; "1990-1-1"
    // emits 1 January, and a further 2 emits 12 January.
    if (date == m_date)
        return;
    m_date = date;
    Q_EMIT dateEdited(m_date);
}

void NullableDateEdit::editTo(const QDate& date)
{
    // The stepping keys arrive through the event filter, which a read-only line edit does not
    // stop.
    if (m_readOnly)
        return;
    setDate(date);
    Q_EMIT dateEdited(m_date);
}

// An argument of 0 leaves its part alone. addMonths() and addYears() fall back to the month's last
// day: 1990-01-31 plus a month is 1990-02-28.
void NullableDateEdit::step(int days, int months, int years)
{
    const QDate from = m_date.isValid() ? m_date : m_today();
    editTo(from.addDays(days).addMonths(months).addYears(years));
}

bool NullableDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::FocusOut)
        left(static_cast<QFocusEvent*>(event)->reason());
    if (watched != m_edit || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_Up:
        step(1, 0, 0);
        return true;
    case Qt::Key_Down:
        step(-1, 0, 0);
        return true;
    case Qt::Key_PageUp:
        shift ? step(0, 0, 1) : step(0, 1, 0);
        return true;
    case Qt::Key_PageDown:
        shift ? step(0, 0, -1) : step(0, -1, 0);
        return true;
    case Qt::Key_F4:
        showCalendar();
        return true;
    default:
        return false;
    }
}

void NullableDateEdit::showCalendar()
{
    if (m_readOnly)
        return;
    auto* popup = new QWidget(this, Qt::Popup);
    // Closing deletes the popup together with its calendar; each opening builds a new one.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* calendar = new QCalendarWidget(popup);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setSelectedDate(m_date.isValid() ? m_date : m_today());
    layout->addWidget(calendar);
    connect(calendar, &QCalendarWidget::clicked, this, [this, popup](const QDate& d) {
        editTo(d);
        popup->close();
    });
    connect(calendar, &QCalendarWidget::activated, this, [this, popup](const QDate& d) {
        editTo(d);
        popup->close();
    });
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    calendar->setFocus();
}

} // namespace tervalo::app
