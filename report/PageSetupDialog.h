// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QPageLayout>

class QComboBox;
class QDoubleSpinBox;

namespace tervalo::report {

// Paper and margins of the printed form. Qt's own page setup dialog works
// only on a native printer and falls back to US Letter without one; this one
// starts on the sheet it is given (the form's custom paper among the
// standard ones) and gives back exactly that sheet when nothing was changed.
class PageSetupDialog : public QDialog
{
    Q_OBJECT
  public:
    PageSetupDialog(const QPageLayout& layout, QWidget* parent = nullptr);

    QPageLayout pageLayout() const;

  private:
    void paperChosen(int index);

    QPageLayout m_initial;
    QComboBox* m_paper = nullptr;
    QDoubleSpinBox* m_width = nullptr;
    QDoubleSpinBox* m_height = nullptr;
    QDoubleSpinBox* m_left = nullptr;
    QDoubleSpinBox* m_top = nullptr;
    QDoubleSpinBox* m_right = nullptr;
    QDoubleSpinBox* m_bottom = nullptr;
};

} // namespace tervalo::report
