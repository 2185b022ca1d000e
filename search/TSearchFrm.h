#pragma once

#include <QDialog>

namespace tervalo::store {
class Connection;
}
namespace tervalo::ui {
class OperatorMessages;
}

namespace tervalo::search {

// The record search window: one instance, hidden when closed, shown modally.
class TSearchFrm : public QDialog
{
    Q_OBJECT
public:
    TSearchFrm(store::Connection& connection, ui::OperatorMessages& messages, QWidget* parent = nullptr);

private:
    store::Connection& m_connection;
    ui::OperatorMessages& m_messages;
};

} // namespace tervalo::search
