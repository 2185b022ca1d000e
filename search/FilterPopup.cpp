// SPDX-License-Identifier: GPL-3.0-or-later

#include "FilterPopup.h"

#include "FilterValuesModel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QVBoxLayout>

namespace tervalo::search {

namespace {
// Takes a column's filter from typing to choice. Text in the search line goes to the model, which
// reads the matching values anew; a click on the list, or Enter in either widget, leads to
// choose(), which closes the popup and emits filterChosen. The event filter sits on both widgets,
// so the keyboard can stay in the search line while the list moves. The popup deletes itself on
// closing, so callers must not keep a plain pointer to it.
constexpr int PopupWidth = 220;
constexpr int PopupHeight = 300;
} // namespace

FilterPopup::FilterPopup(store::SearchDataset& dataset, const QString& column, QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("filterPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);

    // The model reads its first page while being built; a failure there leaves this constructor as
    // an exception, before readFailed is connected.
    m_values = new FilterValuesModel(dataset, column, this);
    connect(m_values, &FilterValuesModel::readFailed, this, &FilterPopup::readFailed);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("filterSearchLine"));
    m_search->setPlaceholderText(QStringLiteral("搜索"));
    m_search->setClearButtonEnabled(true);
    m_search->installEventFilter(this);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("filterValueList"));
    m_list->setModel(m_values);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setCurrentIndex(m_values->index(0));
    m_list->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    layout->addWidget(m_search);
    layout->addWidget(m_list);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // An exception must not pass through Qt's event delivery, so it becomes a signal.
        try {
            m_values->setSearchText(text);
        } catch (const std::exception& e) {
            Q_EMIT readFailed(QString::fromUtf8(e.what()));
            return;
        }
        // With text typed, row 1 is the first match and Enter takes it; without a match, row 0 for
        // all rows is what remains.
        m_list->setCurrentIndex(m_values->index(m_values->rowCount() > 1 ? 1 : 0));
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
}

void FilterPopup::popUp(const QPoint& anchor, int minimumWidth)
{
    resize(std::max(PopupWidth, minimumWidth), PopupHeight);
    QRect area = QRect(anchor, size());
    if (const QScreen* screen = QGuiApplication::screenAt(anchor)) {
        const QRect available = screen->availableGeometry();
        area.setHeight(std::min(area.height(), available.height()));
        // On a screen ending at 1919, a popup 220 wide at 1800 moves to 1700. The left and top
        // limits come last, so one too wide keeps its left edge visible.
        if (area.right() > available.right())
            area.moveRight(available.right());
        if (area.bottom() > available.bottom())
            area.moveBottom(available.bottom());
        area.moveLeft(std::max(area.left(), available.left()));
        area.moveTop(std::max(area.top(), available.top()));
    }
    setGeometry(area);
    show();
    m_search->setFocus(Qt::PopupFocusReason);
}

void FilterPopup::choose(int row)
{
    if (row < 0 || row >= m_values->rowCount())
        return;
    // Read before closing. WA_DeleteOnClose deletes through the event loop, so the object still
    // exists for the emit after close().
    const std::optional<QVariant> filter = m_values->filterAt(row);
    close();
    Q_EMIT filterChosen(filter);
}

bool FilterPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        choose(m_list->currentIndex().row());
        return true;
    }
    // From the search line the arrows and pages move through the list.
    if (watched == m_search &&
        (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp)) {
        // The list's events pass this filter too, but `watched` is then m_list, so the key reaches
        // the list instead of looping.
        QCoreApplication::sendEvent(m_list, event);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace tervalo::search
