// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsChart.h"

#include "statistics/StatisticsText.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace tervalo::statistics {

namespace {

// A step of 1, 2 or 5 times a power of ten that gives at most six steps.
qint64 wholeStep(qint64 highest)
{
    for (qint64 power = 1;; power *= 10) {
        for (const qint64 factor : {1, 2, 5}) {
            if (highest <= 6 * factor * power)
                return factor * power;
        }
    }
}

// A y axis of whole people, from 0, a tick every whole step.
QValueAxis* countAxis(qint64 highest)
{
    const qint64 step = wholeStep(std::max<qint64>(highest, 1));
    auto* axis = new QValueAxis;
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setRange(0, static_cast<double>((std::max<qint64>(highest, 1) + step - 1) / step * step));
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(static_cast<double>(step));
    axis->setTitleText(QStringLiteral("人数"));
    return axis;
}

// A period under its bar, as short as its neighbours allow: days, weeks and
// months of one year without the year.
QString barLabel(const StatisticsTable& table, int row)
{
    const QDate start = table.periodStarts[static_cast<size_t>(row)];
    const bool oneYear = table.request.from.year() == table.request.to.year();
    switch (table.request.grouping) {
    case Grouping::Day:
        return oneYear ? start.toString(QStringLiteral("MM-dd")) : table.periodLabel(row);
    case Grouping::Week:
        return oneYear ? table.periodLabel(row).section(QLatin1Char('-'), 1) : table.periodLabel(row);
    case Grouping::Month:
        return oneYear ? QStringLiteral("%1月").arg(start.month()) : table.periodLabel(row);
    case Grouping::Year:
        return table.periodLabel(row);
    }
    return table.periodLabel(row);
}

// One period: a bar a column, its label under it.
void addColumnBars(QChart* chart, const StatisticsTable& table)
{
    auto* series = new QBarSeries;
    auto* set = new QBarSet(table.periodLabel(0));
    QStringList labels;
    qint64 highest = 0;
    for (int c = 0; c < table.columnCount(); ++c) {
        *set << static_cast<double>(table.count(0, c));
        labels << table.columns[static_cast<size_t>(c)].label();
        highest = std::max(highest, table.count(0, c));
    }
    series->append(set);
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    categories->append(labels);
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    QValueAxis* counts = countAxis(highest);
    chart->addAxis(counts, Qt::AlignLeft);
    series->attachAxis(counts);
    chart->legend()->hide();
}

// Several periods: a bar a period, the columns stacked.
void addStackedBars(QChart* chart, const StatisticsTable& table)
{
    auto* series = new QStackedBarSeries;
    for (int c = 0; c < table.columnCount(); ++c) {
        auto* set = new QBarSet(table.columns[static_cast<size_t>(c)].label());
        for (int r = 0; r < table.rowCount(); ++r)
            *set << static_cast<double>(table.count(r, c));
        series->append(set);
    }
    chart->addSeries(series);
    QStringList periods;
    qint64 highest = 0;
    for (int r = 0; r < table.rowCount(); ++r) {
        periods << barLabel(table, r);
        highest = std::max(highest, table.rowTotal(r));
    }
    auto* categories = new QBarCategoryAxis;
    categories->append(periods);
    if (periods.size() > 8)
        categories->setLabelsAngle(-90); // many narrow bars: each label whole, upright
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    QValueAxis* counts = countAxis(highest);
    chart->addAxis(counts, Qt::AlignLeft);
    series->attachAxis(counts);
    chart->legend()->setVisible(table.request.split != Split::None);
    // Many values read better one under the other, whole, than cut short in a row.
    chart->legend()->setAlignment(table.columnCount() > 4 ? Qt::AlignRight : Qt::AlignBottom);
}

} // namespace

QChart* makeChart(const StatisticsTable& table, bool titled)
{
    auto* chart = new QChart;
    if (titled)
        chart->setTitle(reportTitle(table.request));
    chart->setAnimationOptions(QChart::NoAnimation);
    if (table.rowCount() == 1)
        addColumnBars(chart, table);
    else if (table.rowCount() > 1)
        addStackedBars(chart, table);
    return chart;
}

QImage renderChart(const StatisticsTable& table, const QSizeF& sizeMm, double dotsPerInch, bool titled)
{
    // Laid out as on a screen, then drawn finer: the labels keep their size on paper.
    constexpr double ScreenDpi = 96.0;
    const QSizeF logical = sizeMm * ScreenDpi / 25.4;
    QImage image((sizeMm * dotsPerInch / 25.4).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
    QGraphicsScene scene;
    QChart* chart = makeChart(table, titled);
    scene.addItem(chart); // the scene owns it
    chart->setGeometry(QRectF(QPointF(0, 0), logical));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dotsPerInch / ScreenDpi, dotsPerInch / ScreenDpi);
    scene.render(&painter, QRectF(QPointF(0, 0), logical), chart->geometry());
    return image;
}

} // namespace tervalo::statistics
