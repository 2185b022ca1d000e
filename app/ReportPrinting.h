// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/PageSource.h"
#include "store/Statement.h"

#include <memory>

class QWidget;

namespace tervalo::store {
class Connection;
class RecordDataset;
} // namespace tervalo::store
namespace tervalo::ui {
class OperatorMessages;
}

namespace tervalo::app {

// The pages of the main window's records, first to last. A record being
// edited is posted into the dataset first, not saved. The dataset ends on its
// last record; it moves without announcing each record, so the photo box (and
// its message about a broken photo) sees only where it ends.
std::unique_ptr<report::PageSource> recordDatasetPages(store::RecordDataset& records);

// Shows the pages in the modal preview; returns when it is closed. A failure
// while the first page is made is shown in a clear box and no preview opens.
void showReport(std::unique_ptr<report::PageSource> pages, ui::OperatorMessages& messages, QWidget* parent);

// The records of the main window, then the preview.
void showReport(store::RecordDataset& records, ui::OperatorMessages& messages, QWidget* parent);

// A stored list (the search list as it stands), laid out page by page as shown.
void showReport(store::Connection& connection, const store::Statement& list, ui::OperatorMessages& messages,
                QWidget* parent);

} // namespace tervalo::app
