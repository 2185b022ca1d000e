// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

namespace tervalo::app {

// The About window: one picture filling it; a click anywhere closes it.
class AboutDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // The picture: the program's name and version.
    static QImage picture();

    // The database in use, shown under the picture's title.
    void setDatabaseText(const QString& text)
    {
        m_databaseText = text;
        update();
    }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QString m_databaseText;
};

} // namespace tervalo::app
