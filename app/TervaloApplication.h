// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>
#include <QFont>

namespace tervalo::ui {
class OperatorMessages;
}

namespace tervalo::app {

// The application object. It is the one place that catches an error a
// handler lets escape and shows it in the default error box; the program
// then goes on.
class TervaloApplication : public QApplication
{
    Q_OBJECT
  public:
    TervaloApplication(int& argc, char** argv);

    // The window font: the CJK sans face, at the size the layout was drawn for.
    static QFont windowFont();

    void setMessages(ui::OperatorMessages* messages) { m_messages = messages; }
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    void reportEscapedError(const QString& text);
    ui::OperatorMessages* m_messages = nullptr;
};

} // namespace tervalo::app
