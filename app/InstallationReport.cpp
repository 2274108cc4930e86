/*
 * Turns the report data into HTML, lays that out in a QTextDocument and paints it page by page
 * into a PDF in memory, which reaches the disk only when it is complete. The HTML names pictures
 * as type:N, and the PDF code registers pictures under the same names, so both sides must build
 * them with the same function. The order of steps matters: style sheet and pictures come before
 * the HTML, and headings are moved only after the page size is set, since their positions depend
 * on it.
 */
#include "app/InstallationReport.h"

#include "app/ProgramTexts.h"
#include "settings/CheckedFile.h"
#include "widgets/ImageList.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include <set>

namespace {

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QString typeImageUrl(int index)
{
    return QStringLiteral("type:%1").arg(index);
}

QString unitTable(const InstallationReport& report)
{
    QString html = QStringLiteral(
        "<table class='list' cellspacing='0' cellpadding='4' width='100%'>"
        "<tr><th align='left'>Adresa</th><th align='left'>Typ</th><th align='left'>Firmware</th>"
        "<th align='left'>Sériové číslo</th><th align='left'>Konfigurace</th></tr>");
    for (const ReportUnit& unit : report.units) {
        const UnitRow row = unit.unit.row();
        // One arg call fills all six places in a single pass, so a value that itself contains %1
        // is printed as it stands. Chained calls would replace it.
        html +=
            QStringLiteral(
                "<tr><td>%1</td><td><img src='%2' width='14' height='14' style='vertical-align: middle'>&nbsp;%3</td><td>%4</td>"
                "<td>%5</td><td>%6</td></tr>")
                .arg(escaped(row.addr), typeImageUrl(row.image()), escaped(row.type.trimmed()), escaped(row.firmware),
                     escaped(row.serial),
                     unit.configurable ? QStringLiteral("viz níže") : QStringLiteral("nelze konfigurovat"));
    }
    return html + QStringLiteral("</table>");
}

QString unitSettings(const ReportUnit& unit)
{
    const UnitRow row = unit.unit.row();
    QString html = QStringLiteral("<h3>Jednotka %1 – %2 %3, sériové číslo %4</h3>")
                       .arg(escaped(row.addr), escaped(row.type.trimmed()), escaped(row.firmware), escaped(row.serial));
    html += QStringLiteral("<table class='settings' cellspacing='0' cellpadding='3' width='100%'>");
    for (const ReportSetting& s : unit.settings)
        html += QStringLiteral("<tr><td width='75%'>%1</td><td><b>%2</b></td></tr>")
                    .arg(escaped(s.caption), escaped(s.value));
    return html + QStringLiteral("</table>");
}

} // namespace

QString reportHtml(const InstallationReport& report)
{
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    QString html = QStringLiteral("<html><body><h1>Protokol instalace</h1><table cellpadding='2'>");
    // Only the value is escaped; captions go in as markup, so pass fixed texts.
    auto line = [&](const QString& caption, const QString& value) {
        html += QStringLiteral("<tr><td>%1</td><td><b>%2</b></td></tr>").arg(caption, escaped(value));
    };
    line(QStringLiteral("Datum:"), czech.toString(report.made, QStringLiteral("d. M. yyyy H:mm")));
    line(QStringLiteral("Převodník:"), report.converter.isEmpty() ? QStringLiteral("neuveden") : report.converter);
    line(QStringLiteral("Port:"), report.port.isEmpty() ? QStringLiteral("neuveden") : report.port);
    if (!report.source.isEmpty())
        line(QStringLiteral("Záloha:"), report.source);
    line(QStringLiteral("Počet jednotek:"), QString::number(report.units.size()));
    html += QStringLiteral("</table><h2>Jednotky</h2>") + unitTable(report);

    // The section heading is written with the first configurable unit, so a report without one has
    // no empty section. The other units appear only in the table above.
    bool heading = false;
    for (const ReportUnit& unit : report.units) {
        if (!unit.configurable)
            continue;
        if (!heading)
            html += QStringLiteral("<h2>Nastavení jednotek</h2>");
        heading = true;
        html += unitSettings(unit);
    }
    return html + QStringLiteral("</body></html>");
}

namespace {

// A heading stays on the page of what it heads. A unit's heading, and the
// section heading right before it, go to the next page when the unit's
// settings would not end on the page where the heading stands; a section
// heading over a longer table keeps at least the table's first row. The
// document must be laid out in pages.
void keepHeadingsWithTheirTables(QTextDocument& document)
{
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const qreal pageHeight = document.pageSize().height();
    const auto pageOf = [&](qreal y) { return static_cast<int>(y / pageHeight); };
    // Front to back, because a break set on one heading shifts everything after it, and later
    // headings must be measured where they then stand.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level == 0)
            continue;
        // When a table directly follows the heading, the next block lies in its first cell. A
        // section heading followed by a unit's heading finds no table here and is handled together
        // with that unit.
        QTextCursor next(block);
        next.movePosition(QTextCursor::NextBlock);
        QTextTable* table = next.currentTable();
        if (!table)
            continue;
        QTextBlock first = block;
        if (first.previous().isValid() && first.previous().blockFormat().headingLevel() != 0)
            first = first.previous();
        const qreal top = layout->blockBoundingRect(first).top();
        qreal bottom = layout->frameBoundingRect(table).bottom();
        // A unit's whole table, when it fits on a page at all; else the first row.
        if (level < 3 || bottom - top > pageHeight) {
            const QTextTableCell cell = table->cellAt(0, 0);
            bottom = layout->blockBoundingRect(document.findBlock(cell.lastPosition())).bottom();
        }
        const bool breaks = first.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
        // The 1 taken off keeps a table that ends exactly at a page's edge on that page: with a
        // height of 1000, a bottom of 2000 would count as page 2, while 1999 gives page 1.
        if (breaks || pageOf(top) == pageOf(bottom - 1))
            continue;
        // Starts from the block's own format, since setBlockFormat replaces all of it and would
        // drop the heading level and margins.
        QTextBlockFormat format = first.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(first).setBlockFormat(format);
    }
}

} // namespace

bool saveReportPdf(const QString& path, const InstallationReport& report, QString* error)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The writer and painter live in this inner block because the PDF is finished only when
        // the painter ends. The buffer is read after that.
        QPdfWriter writer(&pdf);
        writer.setTitle(QStringLiteral("Protokol instalace"));
        writer.setCreator(programName);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 15, 18, 15),
                                         QPageLayout::Millimeter));
        writer.setResolution(300);

        QTextDocument document;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(10);
        document.setDefaultFont(font);
        // Must precede setHtml: the style sheet applies only to HTML taken in afterwards.
        document.setDefaultStyleSheet(QStringLiteral(
            "h1 { color: #000080; font-size: 18pt; }"
            "h2 { color: #000080; font-size: 13pt; margin-top: 14px; }"
            "h3 { font-size: 10.5pt; margin-top: 12px; margin-bottom: 4px; }"
            "table.list, table.settings { border-style: solid; border-color: #a0a0a0; border-width: 1px; }"
            "th { background-color: #dde3f0; }"));
        // A set, so that a type shared by many units is registered once.
        std::set<int> images;
        for (const ReportUnit& unit : report.units)
            images.insert(unit.unit.row().image());
        for (int index : images)
            document.addResource(QTextDocument::ImageResource, QUrl(typeImageUrl(index)), ImageList1::image(index, 64));
        document.setHtml(reportHtml(report));

        // Laid out in pages of the writer's resolution, inside 2 cm on every
        // side beyond the writer's margins; the page number stands below.
        QPainter painter(&writer);
        // Measures text with the writer's 300 dpi instead of the screen's, so that line breaks and
        // heights match what is painted.
        document.documentLayout()->setPaintDevice(&writer);
        document.setDocumentMargin(0);
        // 20 mm is 20 / 25.4 * 300, about 236 dots. With the writer's own margins this leaves a
        // text area of 134 by 227 mm on A4.
        const qreal margin = 20.0 / 25.4 * writer.resolution();
        const QSizeF page(writer.width() - 2 * margin, writer.height() - 2 * margin);
        document.setPageSize(page);
        keepHeadingsWithTheirTables(document);
        const QFontMetricsF metrics(document.defaultFont(), &writer);
        // The count is taken after the headings have moved, as their breaks can add pages. The
        // painter starts on the first page, so only later ones need newPage.
        for (int i = 0; i < document.pageCount(); ++i) {
            if (i > 0)
                writer.newPage();
            painter.save();
            // Shifts the document up by the pages already drawn: for i = 2, the point two page
            // heights down lands at the top margin. The clip below is in these shifted document
            // coordinates.
            painter.translate(margin, margin - i * page.height());
            const QRectF shown(0, i * page.height(), page.width(), page.height());
            painter.setClipRect(shown);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = shown;
            document.documentLayout()->draw(&painter, context);
            // Drops the shift and the clip, which would otherwise hide the number below the text
            // area.
            painter.restore();
            const QString number = QString::number(i + 1);
            painter.setFont(QFont(document.defaultFont(), &writer));
            // Right-aligned by subtracting the number's width. The top of the digits stands 5
            // points, about 21 dots, below the text; the ascent is added because drawText takes
            // the baseline.
            painter.drawText(QPointF(margin + page.width() - metrics.horizontalAdvance(number),
                                     margin + page.height() + metrics.ascent() + 5.0 / 72 * writer.resolution()),
                             number);
        }
    }

    // Only a regular file is replaced, never written through a link.
    const QString failure = writeCheckedFile(path, pdf.data());
    // Set on success too, so the caller's text is then emptied.
    if (error)
        *error = failure;
    return failure.isEmpty();
}
