/*
 * Backs up a bus unit, plans its restore and carries the plan out, one unit per call, and puts a
 * configuration into words. Backup and planning take the same path: identify the unit at the
 * address, compare it with the expected one, then read its configuration with the layout of the
 * unit that answered. restoreUnit works from such a plan, taking the layout from plan.found and
 * the address and bytes from plan.saved. Each function returns at the first step that fails, with
 * the reason in its result.
 */
#include "sitetmp/SiteOps.h"

#include "config/ConfigExchange.h"
#include "config/NamedSettings.h"
#include "config/UnitSelection.h"
#include "units/UnitScan.h"

namespace {
// The request has to be in the link's transmit buffer before the scan, as scanAddress is handed
// only the link and the address. Both callers take an empty result as a unit that does not answer.
std::optional<UnitRow> identify(BusLink& link, uint8_t address)
{
    std::copy(BusLink::identificationRequest.begin(), BusLink::identificationRequest.end(), link.txBuf.begin());
    return scanAddress(link, address);
}
// Both units must be read-write, of one kind and with firmware in the same band of that kind. The
// order of the conditions matters: readWrite is tested on both sides before the optional kind and
// firmware numbers are dereferenced. The serial number plays no part here; planRestore compares
// it.
bool compatible(const UnitRow& expected, const UnitRow& found)
{
    const UnitSelection a = selectUnit(expected.addr, expected.type, expected.firmware);
    const UnitSelection b = selectUnit(found.addr, found.type, found.firmware);
    const std::optional<UnitKind> kind = unitKindOf(expected.type);
    return a.readWrite && b.readWrite && kind == unitKindOf(found.type) && sameBand(*kind, *a.fwNumber, *b.fwNumber);
}
}

// The state starts as Failed, so the early returns that set only a reason report a failure.
// NotConfigurable is decided from the row alone, before the link is used.
BackupResult backupUnit(BusLink& link, const UnitRow& row)
{
    BackupResult r;
    const UnitSelection selection = selectUnit(row.addr, row.type, row.firmware);
    if (!selection.valid || !selection.readWrite) {
        r.state = BackupResult::State::NotConfigurable;
        return r;
    }
    const std::optional<UnitRow> found = identify(link, *selection.busAddr);
    if (!found) {
        r.reason = QStringLiteral("neodpovídá");
        return r;
    }
    if (!compatible(row, *found)) {
        r.reason = QStringLiteral("na adrese je teď %1 %2").arg(found->type.trimmed(), found->firmware);
        return r;
    }
    // Taken from the unit that answered, not from the row, whose firmware may differ within the
    // band.
    const ConfigLayout layout = *configLayout(found->type, *firmwareNumber(found->firmware));
    const ConfigReadResult read = readConfiguration(link, *selection.busAddr, layout);
    if (read.outcome != ConfigReadResult::Outcome::Valid) {
        r.reason = outcomeMessage(read.outcome).text;
        return r;
    }
    r.state = BackupResult::State::BackedUp;
    // Type, firmware and serial number also come from the answer, so a compatible unit swapped in
    // since the list was made is saved under its own serial number.
    r.unit = {*selection.busAddr, found->type, found->firmware, found->serial, read.config};
    return r;
}

// Identifies and reads, but calls no write. saved is filled in before the first return, so even a
// plan for a missing unit tells which one it was meant for.
RestorePlan planRestore(BusLink& link, const SiteUnit& saved)
{
    RestorePlan p;
    p.saved = saved;
    const UnitRow row{addressText(saved.address), saved.type, saved.firmware, saved.serial};
    p.found = identify(link, static_cast<uint8_t>(saved.address));
    if (!p.found) {
        p.action = RestorePlan::Action::Missing;
        p.reason = QStringLiteral("neodpovídá");
        return p;
    }
    if (!compatible(row, *p.found)) {
        p.action = RestorePlan::Action::OtherType;
        p.reason = QStringLiteral("na adrese je teď %1 %2").arg(p.found->type.trimmed(), p.found->firmware);
        return p;
    }
    const ConfigLayout layout = *configLayout(p.found->type, *firmwareNumber(p.found->firmware));
    const ConfigReadResult read = readConfiguration(link, static_cast<uint8_t>(saved.address), layout);
    if (read.outcome != ConfigReadResult::Outcome::Valid) {
        p.action = RestorePlan::Action::Unreadable;
        p.reason = outcomeMessage(read.outcome).text;
        return p;
    }
    p.current = read.config;
    // Both actions make writes() true. With 20301234 saved, a unit answering 20301234 gives
    // Restore, while a compatible one answering 20301235 gives Replaced.
    p.action = p.found->serial == saved.serial ? RestorePlan::Action::Restore : RestorePlan::Action::Replaced;
    return p;
}

// The plan must hold a found unit, because it is dereferenced at once. ok becomes true only after
// the configuration read back equals the saved one byte for byte; an accepted write alone is not
// enough.
RestoreResult restoreUnit(BusLink& link, const RestorePlan& plan)
{
    RestoreResult r;
    const ConfigLayout layout = *configLayout(plan.found->type, *firmwareNumber(plan.found->firmware));
    const uint8_t address = static_cast<uint8_t>(plan.saved.address);
    const ConfigWriteOutcome w = writeConfiguration(link, address, layout.writeRequest(plan.saved.config));
    if (w != ConfigWriteOutcome::Accepted) {
        r.reason = outcomeMessage(w).text;
        return r;
    }
    const ConfigReadResult read = readConfiguration(link, address, layout);
    if (read.outcome != ConfigReadResult::Outcome::Valid) {
        r.reason = outcomeMessage(read.outcome).text;
        return r;
    }
    if (read.config != plan.saved.config) {
        r.reason = QStringLiteral("zpětné čtení nesouhlasí");
        return r;
    }
    r.ok = true;
    return r;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points out a new
// Setting that lacks a caption here.
static QString captionTmp(Setting s)
{
    switch (s) {
    case Setting::VoqaKont: return QStringLiteral("Instalován dveřní kontakt");
    case Setting::VoqaTlac1: return QStringLiteral("Tlačítko na vstupu 1");
    case Setting::VoqaTlac2: return QStringLiteral("Tlačítko na vstupu 2");
    case Setting::VoqaPrep: return QStringLiteral("Přepínací režim ( zapnuto / vypnuto )");
    case Setting::VoqaAlarm: return QStringLiteral("Akustická signalizace při poplachu");
    case Setting::VoqaLed: case Setting::VoqiLed: return QStringLiteral("Zelená blikající LED v klidovém stavu");
    case Setting::VoqaWgd: case Setting::VoqiWgd: return QStringLiteral("WIEGAND 32");
    case Setting::VoqaPin: case Setting::VoqiPin: return QStringLiteral("PIN kód");
    case Setting::VoqiZakaz: return QStringLiteral("Zakázat opakovaný příchod");
    case Setting::VoqiOmezeni: return QStringLiteral("Časové omezení zákazu opakovaného příchodu");
    case Setting::VoqiRele: return QStringLiteral("Aktivovat pouze jedno relé");
    case Setting::ZelkInvRele: return QStringLiteral("Inverzní režim relé");
    case Setting::ZelkJedinecny: return QStringLiteral("Režim jedinečného přístupu");
    case Setting::ZelkAktivace: return QStringLiteral("Aktivace povolených tlačítek vnějším signálem");
    case Setting::ZelkDeaktivace: return QStringLiteral("Deaktivace povolených tlačítek vnějším signálem");
    case Setting::Kr06Rele: return QStringLiteral("Aktivace pomocného relé externím snímačem");
    case Setting::Kr06Led: return QStringLiteral("Zelená blikající LED externího snímače v klidovém stavu");
    case Setting::VoqiLimit: return QStringLiteral("Doba omezení");
    case Setting::ZelkModules: return QStringLiteral("Počet připojených modulů");
    case Setting::Kr06Brightness: case Setting::OxfBrightness: return QStringLiteral("Jas displeje");
    case Setting::OxfTime: return QStringLiteral("Doba zobrazení údajů (sec.)");
    }
    return {};
}

std::vector<PanelWord> panelWords(const ConfigLayout& layout, const std::vector<uint8_t>& config)
{
    std::vector<PanelWord> words;
    const ConfigValues values = valuesFromConfig(layout, config);
    for (const NamedSetting* s : settingsOf(layout.kind, layout.firmware)) {
        const int v = values[s->setting];
        // An on/off setting counts as on for any nonzero value. A number is multiplied by its
        // scale: a stored 5 with a scale of 10 reads "50", and for VoqiLimit the next step makes
        // it "50 minut".
        QString value = s->onOff() ? (v ? QStringLiteral("zapnuto") : QStringLiteral("vypnuto")) : QString::number(v * s->scale);
        if (s->setting == Setting::VoqiLimit)
            value += QStringLiteral(" minut");
        words.push_back({captionTmp(s->setting), value});
    }
    return words;
}
