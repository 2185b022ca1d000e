#pragma once

#include "ExcelExport.h"
#include "FormLayout.h"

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
    ReportPreview(PreparedReport report, ui::OperatorMessages& messages, QWidget* parent = nullptr);
    ~ReportPreview() override;

    const PreparedReport& report() const { return m_report; }
    int currentPage() const { return m_current; }
    void setCurrentPage(int index);
    double zoom() const { return m_zoom; }
    void setZoom(double factor);
    void fitPage();
    void fitWidth();

    // Replaces the pages shown by those of a saved prepared report.
    void openPrepared(const QString& path);
    // By the file's suffix: our prepared-report file, an .xlsx workbook or a PDF.
    void saveTo(const QString& path, const ExcelExportOptions& excel = {});
    void exportExcel(const QString& path, const ExcelExportOptions& options);

    // The print dialog as the preview opens it: one copy, collation off.
    std::unique_ptr<QPrintDialog> makePrintDialog(QPrinter& printer);
    // Prints the pages the printer's range asks for (all, the current one, or from-to).
    void printTo(QPrinter& printer);

    // Finds the text from the current match on; false when there is none.
    bool find(const QString& text, bool forward = true);
    // The found text's line on the current page, in mm; empty when nothing is found there.
    QRectF highlight() const;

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
    bool askExcelOptions(ExcelExportOptions& options);
    void afterExport(const QString& path);

    PreparedReport m_report;
    ui::OperatorMessages& m_messages;
    QPageLayout m_layout;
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
    QLabel* m_pageLabel = nullptr;
    QLineEdit* m_findText = nullptr;
};

} // namespace tervalo::report
