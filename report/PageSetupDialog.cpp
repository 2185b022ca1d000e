// SPDX-License-Identifier: GPL-3.0-or-later

#include "PageSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPageSize>
#include <QSignalBlocker>

#include <cmath>

namespace tervalo::report {

namespace {

// Lets the user change a sheet's paper and margins and turns the answer back into a QPageLayout.
// The constructor fills the boxes from the given layout, paperChosen copies a picked paper's size
// into the width and height boxes, and pageLayout compares the boxes with m_initial and changes
// only what differs. The boxes hold rounded numbers, so the comparison needs this tolerance, half
// of the last digit shown: a margin of 12.34 shown as 12.3 counts as unchanged, 12.4 as changed.
constexpr double Tolerance = 0.05;

QDoubleSpinBox* millimetres(QWidget* parent, double value, double maximum, const char* name)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(1);
    // The range has to come before the value: a new spin box ends at 99.99 and would cut a paper
    // width of 210 down to that.
    box->setRange(0, maximum);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(value);
    return box;
}

} // namespace

PageSetupDialog::PageSetupDialog(const QPageLayout& layout, QWidget* parent)
    : QDialog(parent), m_initial(layout)
{
    setObjectName(QStringLiteral("pageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));
    const QSizeF paper = layout.fullRect(QPageLayout::Millimeter).size();
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);

    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("paperBox"));
    // The given paper comes first, with its size as the item's data, so that choosing it again
    // brings the starting size back. fullRect has the orientation applied: A4 lying on its side is
    // listed as 297.0 × 210.0.
    m_paper->addItem(QStringLiteral("%1（%2 × %3 mm）")
                         .arg(layout.pageSize().name())
                         .arg(paper.width(), 0, 'f', 1)
                         .arg(paper.height(), 0, 'f', 1),
                     paper);
    for (const QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::B5, QPageSize::JisB5, QPageSize::A5,
                                           QPageSize::Letter, QPageSize::Legal}) {
        const QSizeF size = QPageSize::size(id, QPageSize::Millimeter);
        m_paper->addItem(QStringLiteral("%1（%2 × %3 mm）")
                             .arg(QPageSize::name(id))
                             .arg(size.width(), 0, 'f', 1)
                             .arg(size.height(), 0, 'f', 1),
                         size);
    }
    m_width = millimetres(this, paper.width(), 1000, "paperWidth");
    m_height = millimetres(this, paper.height(), 1000, "paperHeight");
    m_left = millimetres(this, margins.left(), 200, "leftMargin");
    m_top = millimetres(this, margins.top(), 200, "topMargin");
    m_right = millimetres(this, margins.right(), 200, "rightMargin");
    m_bottom = millimetres(this, margins.bottom(), 200, "bottomMargin");
    // activated comes from the user's choice alone, also when the same entry is picked again, so a
    // size edited by hand can be reset that way.
    connect(m_paper, &QComboBox::activated, this, &PageSetupDialog::paperChosen);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("纸张："), m_paper);
    form->addRow(QStringLiteral("宽度："), m_width);
    form->addRow(QStringLiteral("高度："), m_height);
    form->addRow(QStringLiteral("左边距："), m_left);
    form->addRow(QStringLiteral("上边距："), m_top);
    form->addRow(QStringLiteral("右边距："), m_right);
    form->addRow(QStringLiteral("下边距："), m_bottom);
    form->addRow(buttons);
}

void PageSetupDialog::paperChosen(int index)
{
    const QSizeF size = m_paper->itemData(index).toSizeF();
    m_width->setValue(size.width());
    m_height->setValue(size.height());
}

QPageLayout PageSetupDialog::pageLayout() const
{
    const QSizeF initialPaper = m_initial.fullRect(QPageLayout::Millimeter).size();
    const QMarginsF initialMargins = m_initial.margins(QPageLayout::Millimeter);
    const auto same = [](double a, double b) { return std::abs(a - b) < Tolerance; };
    // The spin boxes show one decimal: values as shown mean "unchanged".
    QPageLayout result = m_initial;
    if (!same(m_width->value(), initialPaper.width()) || !same(m_height->value(), initialPaper.height())) {
        const QSizeF paper(m_width->value(), m_height->value());
        // FuzzyMatch turns a size close to a standard one into that standard: 210.0 × 297.0
        // becomes A4.
        result.setPageSize(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
        // Width and height are taken as typed; a landscape orientation kept from m_initial would
        // swap them.
        result.setOrientation(QPageLayout::Portrait);
    }
    const QMarginsF margins(m_left->value(), m_top->value(), m_right->value(), m_bottom->value());
    if (!same(margins.left(), initialMargins.left()) || !same(margins.top(), initialMargins.top()) ||
        !same(margins.right(), initialMargins.right()) || !same(margins.bottom(), initialMargins.bottom())) {
        // setMargins refuses values below the layout's minimum, so the minimum is cleared first.
        result.setMinimumMargins(QMarginsF());
        result.setMargins(margins);
    }
    return result;
}

} // namespace tervalo::report
