#include "config/UnitOnBus.h"

#include "config/NamedSettings.h"
#include "units/UnitScan.h"

bool sameTypeAndBand(const Unit& expected, const Unit& found)
{
    const std::optional<ConfigLayout> a = configLayoutOf(expected);
    const std::optional<ConfigLayout> b = configLayoutOf(found);
    return a && b && a->kind == b->kind && sameBand(a->kind, a->firmware, b->firmware);
}

QString UnitAtAddress::problem() const
{
    switch (state) {
    case State::Matches:
        break;
    case State::Missing:
        return late ? QStringLiteral("odpověď přišla pozdě") : QStringLiteral("neodpovídá");
    case State::Differs:
        return QStringLiteral("na adrese je teď %1 %2").arg(found->type.trimmed(), found->firmware);
    case State::NotConfigurable:
        return QStringLiteral("tuto jednotku nelze konfigurovat");
    }
    return {};
}

UnitAtAddress identifyUnit(BusLink& link, uint8_t address, const Unit* expected)
{
    UnitAtAddress result;
    const int lateBefore = link.lateBytes().bytes;
    result.found = scanAddress(link, address);
    if (!result.found) {
        // Silence, or a reply that came after its time: which one, only
        // waiting tells, unless bytes that no reply explains came already.
        if (link.lateBytes().bytes == lateBefore)
            link.watchForLateBytes(BusLink::receiveTimeoutMs);
        result.late = link.lateBytes().bytes != lateBefore;
        return result;
    }
    if (expected)
        result.state = sameTypeAndBand(*expected, *result.found) ? UnitAtAddress::State::Matches
                                                                 : UnitAtAddress::State::Differs;
    else
        result.state = configLayoutOf(*result.found) ? UnitAtAddress::State::Matches
                                                     : UnitAtAddress::State::NotConfigurable;
    return result;
}

namespace {

// The unit to talk to, identified first when the check asks for it, and
// its layout; none when the transfer has ended already (the unit is not
// there, or the line failed).
std::optional<ConfigLayout> approach(BusLink& link, UnitTransfer& transfer, UnitCheck check, bool writing)
{
    if (check == UnitCheck::Identify) {
        try {
            const UnitAtAddress there = identifyUnit(link, transfer.unit.address, &transfer.unit);
            if (there.state != UnitAtAddress::State::Matches) {
                transfer.end = UnitTransfer::End::NotThere;
                transfer.failure = there.problem();
                return std::nullopt;
            }
            transfer.unit = *there.found;
        } catch (const ESynaSerError& e) {
            transfer.end = UnitTransfer::End::LineFailed;
            const QString error = QString::fromStdString(e.what());
            transfer.failure = writing ? writeLineFailureText(error, false) : readLineFailureText(error);
            return std::nullopt;
        }
    }
    const std::optional<ConfigLayout> layout = configLayoutOf(transfer.unit);
    if (!layout) {
        transfer.end = UnitTransfer::End::NotThere;
        transfer.failure = UnitAtAddress{UnitAtAddress::State::NotConfigurable, transfer.unit}.problem();
    }
    return layout;
}

// The read itself, of a unit that is there. Within a write (the read of
// what it holds before it is written), a line failure is the write's.
void readInto(BusLink& link, UnitTransfer& transfer, const ConfigLayout& layout, bool writing = false)
{
    try {
        const ConfigReadResult result = readConfiguration(link, transfer.unit.address, layout);
        if (result.outcome == ConfigReadResult::Outcome::Valid) {
            transfer.end = UnitTransfer::End::Done;
            transfer.held = UnitConfig{transfer.unit, layout, result.config};
            return;
        }
        transfer.end = UnitTransfer::End::UnitFailed;
        transfer.failure = outcomeMessage(result.outcome).text;
    } catch (const ESynaSerError& e) {
        transfer.end = UnitTransfer::End::LineFailed;
        const QString error = QString::fromStdString(e.what());
        transfer.failure = writing ? writeLineFailureText(error, false) : readLineFailureText(error);
    }
}

} // namespace

UnitTransfer readUnit(BusLink& link, const Unit& unit, UnitCheck check)
{
    UnitTransfer transfer;
    transfer.unit = unit;
    if (const std::optional<ConfigLayout> layout = approach(link, transfer, check, false))
        readInto(link, transfer, *layout);
    return transfer;
}

namespace {

// Whether the unit may be written now: what it holds now has been read
// whole with its layout (or was earlier in this operation), or, for a
// restore, it could not be read and the unit has just confirmed its
// identity again. Otherwise the transfer ends here, with nothing written.
bool presentConfigKnown(BusLink& link, UnitTransfer& transfer, const ConfigLayout& layout, PresentConfig present)
{
    if (present == PresentConfig::ReadAlready)
        return true;
    readInto(link, transfer, layout, true);
    if (transfer.end == UnitTransfer::End::Done)
        return true;
    if (transfer.end == UnitTransfer::End::UnitFailed && present == PresentConfig::RepairUnreadable) {
        try {
            const UnitAtAddress there = identifyUnit(link, transfer.unit.address, &transfer.unit);
            if (there.state == UnitAtAddress::State::Matches) {
                transfer.unit = *there.found;
                transfer.end = UnitTransfer::End::Done;
                transfer.failure.clear();
                return true;
            }
            transfer.end = UnitTransfer::End::NotThere;
            transfer.failure = there.problem();
        } catch (const ESynaSerError& e) {
            transfer.end = UnitTransfer::End::LineFailed;
            transfer.failure = writeLineFailureText(QString::fromStdString(e.what()), false);
        }
        return false;
    }
    if (transfer.end == UnitTransfer::End::UnitFailed) {
        const QString why = transfer.failure.endsWith(QLatin1Char('.')) ? transfer.failure.chopped(1)
                                                                        : transfer.failure;
        transfer.failure = QStringLiteral("Současnou konfiguraci jednotky nelze přečíst (%1), nic nezapsáno.").arg(why);
    }
    return false;
}

} // namespace

UnitTransfer writeUnit(BusLink& link, const Unit& unit, const std::vector<uint8_t>& config, UnitCheck check,
                       PresentConfig present)
{
    UnitTransfer transfer;
    transfer.unit = unit;
    const std::optional<ConfigLayout> layout = approach(link, transfer, check, true);
    if (!layout)
        return transfer;
    if (!presentConfigKnown(link, transfer, *layout, present))
        return transfer;
    transfer.held.reset();
    try {
        const ConfigWriteOutcome outcome = writeConfiguration(link, unit.address, layout->writeRequest(config));
        if (outcome != ConfigWriteOutcome::Accepted) {
            // The unit's own answer, in its words.
            transfer.end = UnitTransfer::End::UnitFailed;
            transfer.failure = outcomeMessage(outcome).text;
            return transfer;
        }
    } catch (const ESynaSerError& e) {
        transfer.end = UnitTransfer::End::LineFailed;
        transfer.failure = writeLineFailureText(QString::fromStdString(e.what()), link.requestMayHaveGoneOut());
        return transfer;
    }
    readInto(link, transfer, *layout);
    if (transfer.held && transfer.held->config != config) {
        transfer.end = UnitTransfer::End::UnitFailed;
        // The write went out and the unit said yes; if the unit does not
        // hold it, another may: a second program on the line, or a unit
        // that answered for another address.
        transfer.failure = QStringLiteral("zpětné čtení nesouhlasí: zapsáno %1, přečteno %2; zápis mohla přijmout "
                                          "jiná jednotka")
                               .arg(bytesText(config), bytesText(transfer.held->config));
        transfer.held.reset();
    } else if (transfer.end != UnitTransfer::End::Done) {
        // The unit took the write: only the check of it failed.
        transfer.failure = QStringLiteral("Zápis jednotka přijala, ale zpětné čtení selhalo (%1); jednotka má nejspíš "
                                          "novou konfiguraci, přečtěte ji znovu.")
                               .arg(transfer.failure.endsWith(QLatin1Char('.')) ? transfer.failure.chopped(1)
                                                                                : transfer.failure);
    }
    return transfer;
}
