/*
 * Sets up a bare dialog that keeps references to its connection and messages, so both must outlive
 * it.
 */
#include "TSearchFrm.h"

namespace tervalo::search {

TSearchFrm::TSearchFrm(store::Connection& connection, ui::OperatorMessages& messages, QWidget* parent)
    : QDialog(parent), m_connection(connection), m_messages(messages)
{
    setObjectName(QStringLiteral("SearchFrm"));
    setWindowTitle(QStringLiteral("查询界面"));
    resize(800, 596);
}

} // namespace tervalo::search
