#include "site/SiteReport.h"

#include "config/NamedSettings.h"
#include "config/UnitSelection.h"

#include <QFileInfo>

#include <algorithm>

namespace {

int busAddressOf(const UnitRow& row)
{
    return selectUnit(row.addr, row.type, row.firmware).busAddr.value_or(0);
}

} // namespace

InstallationReport reportFromSite(const SiteFileContents& site, const QString& source)
{
    InstallationReport report;
    report.made = site.installation.made.isValid() ? site.installation.made.toLocalTime()
                                                   : QFileInfo(source).lastModified();
    // Texts the file holds as they are: printed escaped.
    report.converter = siteFileText(site.installation.converter);
    report.port = siteFileText(site.installation.port);
    report.source = QFileInfo(source).fileName();
    for (const SiteUnit& unit : site.units) {
        ReportUnit entry{siteUnitRow(unit), true, {}};
        const ConfigLayout layout = siteUnitLayout(unit);
        for (const PanelWords& words : panelWords(layout, valuesFromConfig(layout, unit.config)))
            entry.settings.push_back({words.caption, words.value});
        report.units.push_back(entry);
    }
    for (const UnitRow& row : site.installation.otherUnits)
        report.units.push_back({row, false, {}});
    std::stable_sort(report.units.begin(), report.units.end(), [](const ReportUnit& a, const ReportUnit& b) {
        return busAddressOf(a.row) < busAddressOf(b.row);
    });
    return report;
}
