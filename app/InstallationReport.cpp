#include "app/InstallationReport.h"

#include "widgets/ImageList.h"

#include <QBuffer>
#include <QLocale>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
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
        const UnitRow& row = unit.row;
        html += QStringLiteral("<tr><td>%1</td><td><img src='%2' width='14' height='14' style='vertical-align: middle'>&nbsp;%3</td><td>%4</td>"
                               "<td>%5</td><td>%6</td></tr>")
                    .arg(escaped(row.addr), typeImageUrl(row.image()), escaped(row.type.trimmed()),
                         escaped(row.firmware), escaped(row.serial),
                         unit.configurable ? QStringLiteral("viz níže") : QStringLiteral("nelze konfigurovat"));
    }
    return html + QStringLiteral("</table>");
}

QString unitSettings(const ReportUnit& unit)
{
    const UnitRow& row = unit.row;
    QString html = QStringLiteral("<h3>Jednotka %1 – %2 %3, sériové číslo %4</h3>")
                       .arg(escaped(row.addr), escaped(row.type.trimmed()), escaped(row.firmware),
                            escaped(row.serial));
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

bool saveReportPdf(const QString& path, const InstallationReport& report, QString* error)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(QStringLiteral("Protokol instalace"));
        writer.setCreator(QStringLiteral("Kavor Config"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 15, 18, 15),
                                         QPageLayout::Millimeter));
        writer.setResolution(300);

        QTextDocument document;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(10);
        document.setDefaultFont(font);
        document.setDefaultStyleSheet(QStringLiteral(
            "h1 { color: #000080; font-size: 18pt; }"
            "h2 { color: #000080; font-size: 13pt; margin-top: 14px; }"
            "h3 { font-size: 10.5pt; margin-top: 12px; margin-bottom: 4px; }"
            "table.list, table.settings { border-style: solid; border-color: #a0a0a0; border-width: 1px; }"
            "th { background-color: #dde3f0; }"));
        std::set<int> images;
        for (const ReportUnit& unit : report.units)
            images.insert(unit.row.image());
        for (int index : images)
            document.addResource(QTextDocument::ImageResource, QUrl(typeImageUrl(index)), ImageList1::image(index, 64));
        document.setHtml(reportHtml(report));
        document.print(&writer);
    }

    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(pdf.data()) == pdf.data().size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
