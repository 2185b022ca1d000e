// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;
class QCalendarWidget;

namespace tervalo::app {

// A date field that may be empty: typed (yyyy-MM-dd and the short forms
// offices use) or picked from a drop-down calendar; Up/Down step a day,
// Page Up/Down a month, Shift+Page Up/Down a year. Stepping an empty field
// starts from today. It holds a valid date or none: text that is no date
// holds none, stays for correction, and is refused when the field is left.
class NullableDateEdit : public QWidget
{
    Q_OBJECT
  public:
    explicit NullableDateEdit(std::function<QDate()> today, QWidget* parent = nullptr);

    QDate date() const { return m_date; }
    // Shows the date (a null date: empty) without counting as an edit.
    void setDate(const QDate& date);
    QString text() const;
    QLineEdit* lineEdit() const { return m_edit; }
    void setReadOnly(bool readOnly);

    static QString displayFormat() { return QStringLiteral("yyyy-MM-dd"); }
    // The date a text stands for: a null date for an empty text, nullopt for no date at all.
    static std::optional<QDate> parse(const QString& text);

    // Whether the field shows text that is no date.
    bool holdsInvalidText() const;
    // When the field shows text that is no date: says so (textRefused), then
    // puts the focus back into the field with the text selected; true then.
    bool refuseInvalidText();

  Q_SIGNALS:
    // The operator changed the date (null when emptied, or when the text is no date).
    void dateEdited(const QDate& date);
    // The operator is told that `text` is no date; the field keeps it.
    void textRefused(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void step(int days, int months, int years);
    void editTo(const QDate& date);
    void showCalendar();
    void onTextEdited(const QString& text);
    void left(Qt::FocusReason reason);

    std::function<QDate()> m_today;
    QDate m_date;
    QLineEdit* m_edit;
    QToolButton* m_button;
    bool m_readOnly = false;
    bool m_refusalDue = false; // the field was left on text that is no date
};

} // namespace tervalo::app
