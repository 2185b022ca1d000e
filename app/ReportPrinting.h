#pragma once

#include "report/FormLayout.h"

class QWidget;

namespace tervalo::store {
class RecordDataset;
}
namespace tervalo::ui {
class OperatorMessages;
}

namespace tervalo::app {

// Prepares the printed forms of every record of the dataset, first to last,
// with a progress window while it works. The dataset ends on its last record;
// a record being edited is posted into it first, not saved.
report::PreparedReport prepareReport(store::RecordDataset& records, QWidget* parent);

// Prepares the pages and shows them in the modal preview; returns when it is
// closed. A failure while preparing is shown in a clear box and no preview opens.
void showReport(store::RecordDataset& records, ui::OperatorMessages& messages, QWidget* parent);

} // namespace tervalo::app
