#pragma once

#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;
class QCalendarWidget;

namespace tervalo::app {

// A date field that may be empty: typed as yyyy-MM-dd or picked from a
// drop-down calendar; Up/Down step a day, Page Up/Down a month,
// Shift+Page Up/Down a year. Stepping an empty field starts from today.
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
    // The date a text stands for: null for an empty text, invalid for no date at all.
    static std::optional<QDate> parse(const QString& text);

  Q_SIGNALS:
    // The operator changed the date (null when emptied).
    void dateEdited(const QDate& date);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void step(int days, int months, int years);
    void editTo(const QDate& date);
    void showCalendar();
    void onTextEdited(const QString& text);

    std::function<QDate()> m_today;
    QDate m_date;
    QLineEdit* m_edit;
    QToolButton* m_button;
    bool m_readOnly = false;
};

} // namespace tervalo::app
