// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ExcelExport.h"
#include "PageSource.h"

#include <QDialog>
#include <QPageLayout>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrintDialog;
class QPrinter;
class QScrollArea;
class QUrl;

namespace tervalo::ui {
class OperatorMessages;
}

namespace tervalo::report {

class PageView;

// The modal preview of prepared pages: zoom, open and save prepared
// reports, print through the print dialog, find, page setup, Excel and PDF
// export. There is no designer: the form itself cannot be changed here.
class ReportPreview : public QDialog
{
    Q_OBJECT
  public:
    // The pages are laid out as they are shown; the preview keeps only a few.
    ReportPreview(std::unique_ptr<PageSource> pages, ui::OperatorMessages& messages,
                  QWidget* parent = nullptr);
    ReportPreview(PreparedReport report, ui::OperatorMessages& messages, QWidget* parent = nullptr);
    ~ReportPreview() override;

    int pageCount() const { return m_pages->pageCount(); }
    // The page as shown (placed by page setup). Throws when it cannot be laid out.
    PagePointer page(int index) const { return m_pages->page(index); }
    // The page on screen; null when there is none.
    const PagePointer& shownPage() const { return m_shown; }
    int currentPage() const { return m_current; }
    QString zoomText() const;
    // Clamped to the pages there are; only that page is laid out.
    void setCurrentPage(int index);
    double zoom() const { return m_zoom; }
    void setZoom(double factor);
    void fitPage();
    void fitWidth();

    // Replaces the pages shown by those of a saved prepared report.
    void openPrepared(const QString& path);
    // By the file's suffix: our prepared-report file, an .xlsx workbook or a PDF.
    // Page by page with a progress window; false when cancelled (no file is left).
    bool saveTo(const QString& path, const ExcelExportOptions& excel = {});
    bool exportExcel(const QString& path, const ExcelExportOptions& options);

    // The print dialog as the preview opens it: one copy, collation off, on the
    // system's default printer, else on the one this workstation printed on
    // last. Printing to a PDF file is offered but never chosen for the
    // operator: without printers its file name is left for the operator to give.
    std::unique_ptr<QPrintDialog> makePrintDialog(QPrinter& printer);
    // The printer this workstation printed on last; empty when none.
    static QString lastUsedPrinter();
    // Prints the pages the printer's range asks for (all, the current one, or
    // from-to), page by page; false when cancelled.
    bool printTo(QPrinter& printer);

    // Finds the text from the current match on, laying out one page after
    // the other; false when there is none (or the search was cancelled).
    bool find(const QString& text, bool forward = true);
    // The found text's line on the current page, in mm; empty when nothing is found there.
    QRectF highlight() const;
    // The same in the page view's pixels.
    QRect highlightInView() const;

    // The sheet the pages are printed on, as page setup chose it.
    void applyPageLayout(const QPageLayout& layout);
    QPageLayout pageLayout() const { return m_layout; }

    // Opens an exported file with the system's program; tests replace it.
    std::function<bool(const QUrl&)> openWithSystem;

  public Q_SLOTS:
    void onOpen();
    void onSave();
    void onPrint();
    void onFindNext();
    void onFindPrevious();
    void onPageSetup();
    void onExportExcel();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildToolbar();
    void showCurrent();
    void showZoom(const QString& text);
    void applyZoomText(const QString& text);
    void goToTypedPage();
    void scrollToMatch();
    void rememberPrinter(const QPrinter& printer);
    bool askExcelOptions(ExcelExportOptions& options);
    void afterExport(const QString& path);
    void noteOutput(PageSource* pages, int first, int count, Output output, const QString& where);
    bool withProgress(const QString& label, int total, const std::function<bool(const Progress&)>& work);
    // Where the found text is on a page, when it is there.
    int findOnPage(const PreparedPage& page, const QString& text, int afterItem, int afterLine, bool forward,
                   int& line) const;

    std::unique_ptr<PageSource> m_pages;
    PagePointer m_shown;
    ui::OperatorMessages& m_messages;
    QPageLayout m_layout;
    QPageLayout m_formLayout; // the form's own sheet
    int m_current = 0;
    double m_zoom = 1.0;
    struct Match
    {
        int page = -1;
        int item = -1;
        int line = -1;
    };
    Match m_match;
    QScrollArea* m_scroll = nullptr;
    PageView* m_view = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QLineEdit* m_pageBox = nullptr;
    QLabel* m_pageCountLabel = nullptr;
    QLineEdit* m_findText = nullptr;
};

} // namespace tervalo::report
