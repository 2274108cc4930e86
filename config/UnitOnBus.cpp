#include "config/UnitOnBus.h"

#include "config/NamedSettings.h"
#include "config/UnitSelection.h"
#include "units/UnitScan.h"

#include <algorithm>

bool sameTypeAndBand(const UnitRow& expected, const UnitRow& found)
{
    const UnitSelection a = selectUnit(expected.addr, expected.type, expected.firmware);
    const UnitSelection b = selectUnit(found.addr, found.type, found.firmware);
    const std::optional<UnitKind> kind = unitKindOf(expected.type);
    return a.readWrite && b.readWrite && kind == unitKindOf(found.type) && sameBand(*kind, *a.fwNumber, *b.fwNumber);
}

QString UnitAtAddress::problem() const
{
    switch (state) {
    case State::Matches:
        break;
    case State::Missing:
        return QStringLiteral("neodpovídá");
    case State::Differs:
        return QStringLiteral("na adrese je teď %1 %2").arg(found->type.trimmed(), found->firmware);
    }
    return {};
}

UnitAtAddress checkUnitAt(BusLink& link, const UnitRow& expected, uint8_t address)
{
    UnitAtAddress result;
    result.found = scanAddress(link, address);
    if (result.found)
        result.state = sameTypeAndBand(expected, *result.found) ? UnitAtAddress::State::Matches
                                                                : UnitAtAddress::State::Differs;
    return result;
}

ConfigTransfer writeListedUnit(BusLink& link, const UnitRow& row, uint8_t address, const ConfigLayout& layout,
                               const std::vector<uint8_t>& config)
{
    ConfigTransfer transfer;
    transfer.end = ConfigTransfer::End::UnitFailed;
    UnitAtAddress there;
    try {
        there = checkUnitAt(link, row, address);
        if (there.state != UnitAtAddress::State::Matches) {
            transfer.failure =
                QStringLiteral("Jednotka %1 %2: %3, nic nezapsáno.").arg(row.addr, row.type.trimmed(), there.problem());
            return transfer;
        }
    } catch (const ESynaSerError& e) {
        transfer.end = ConfigTransfer::End::LineFailed;
        transfer.failure = writeLineFailureText(QString::fromStdString(e.what()), false);
        return transfer;
    }
    try {
        const ConfigWriteOutcome outcome = writeConfiguration(link, address, layout.writeRequest(config));
        if (outcome == ConfigWriteOutcome::Accepted) {
            transfer.end = ConfigTransfer::End::Done;
            transfer.config = config;
        } else {
            transfer.failure = outcomeMessage(outcome).text;
        }
    } catch (const ESynaSerError& e) {
        transfer.end = ConfigTransfer::End::LineFailed;
        transfer.failure = writeLineFailureText(QString::fromStdString(e.what()), link.requestMayHaveGoneOut());
    }
    return transfer;
}
