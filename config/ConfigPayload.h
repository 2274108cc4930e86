#pragma once

#include "units/Unit.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The configuration of a unit as plain values, and the bytes it travels in.
//
// Every editable control of the five type panels is one Setting. A check box
// holds 1 when checked and 0 when clear; an up-down or a track bar holds its
// position. The check boxes come first, in the order in which a read clears
// them.
enum class Setting : int {
    VoqaKont,
    VoqaTlac1,
    VoqaTlac2,
    VoqaPrep,
    VoqaAlarm,
    VoqaLed,
    VoqaWgd,
    VoqaPin,
    VoqiZakaz,
    VoqiOmezeni,
    VoqiRele,
    VoqiLed,
    VoqiWgd,
    VoqiPin,
    ZelkInvRele,
    ZelkJedinecny,
    ZelkAktivace,
    ZelkDeaktivace,
    Kr06Rele,
    Kr06Led,
    VoqiLimit,      // UpDownVoqiOmezeni, tens of minutes
    ZelkModules,    // UpDownZelkPocetMod
    Kr06Brightness, // trackBarJas
    OxfBrightness,  // trackBarJasOxf
    OxfTime,        // trackBarDobaOxf, seconds
};
inline constexpr int settingCount = static_cast<int>(Setting::OxfTime) + 1;
inline constexpr int checkBoxCount = static_cast<int>(Setting::Kr06Led) + 1;

inline bool isCheckBox(Setting s)
{
    return static_cast<int>(s) < checkBoxCount;
}
// The name of the control that shows a setting ("checkBoxVoqaKont",
// "UpDownVoqiOmezeni", "trackBarJas", ...).
const char* controlName(Setting s);

// The values of all five panels.
struct ConfigValues {
    std::array<int, settingCount> v{};
    int& operator[](Setting s) { return v[static_cast<size_t>(s)]; }
    int operator[](Setting s) const { return v[static_cast<size_t>(s)]; }
    bool checked(Setting s) const { return (*this)[s] != 0; }
};

// One step of decoding a reply into a panel: a check box to check (value 1)
// or a position to give an up-down or a track bar (the value as decoded,
// which the control limits to its range). Steps are applied in order, each
// check running the box's rule as a click would.
struct DecodeStep {
    Setting setting;
    int value;
    bool operator==(const DecodeStep& o) const { return setting == o.setting && value == o.value; }
};

enum class UnitKind { Voqa, Voqi, Zelk, Kr06, Oxf };

// The configurable kind of a type text, compared in full ("OXF " with its
// blank); none for any other type.
std::optional<UnitKind> unitKindOf(const QString& unitType);
// The type text of a kind, without blanks: "VOQA", "OXF".
QString kindName(UnitKind kind);

// How a unit of one type and firmware band is read and written.
struct ConfigLayout {
    UnitKind kind;
    int firmware;         // the firmware number the layout was chosen for
    uint8_t readCommand;  // 10, 12, 19 or 21: sent alone
    uint8_t writeCommand; // 8, 11, 18 or 20
    int configBytes;      // C1 to C3: how many travel
    bool zelkSpareByte;   // a byte after C1: ignored in a reply, 0 in a write

    // Bytes after the acknowledgement in a read reply, checksum included.
    int replyBodyLength() const { return configBytes + (zelkSpareByte ? 1 : 0) + 1; }
    // Index of the reply body byte that the sum does not count, or -1.
    int uncountedReplyIndex() const { return zelkSpareByte ? 1 : -1; }
    // The configuration bytes C1.. out of a read reply body.
    std::vector<uint8_t> configFromReply(const uint8_t* body) const;

    // Panel values to C1..; the bits and bases of the type and band.
    std::vector<uint8_t> encode(const ConfigValues& values) const;
    // C1.. to the steps that put them into the panel, in the order they run.
    std::vector<DecodeStep> decode(const std::vector<uint8_t>& config) const;
    // The whole write request after the address byte: command, fill bytes,
    // configuration bytes, checksum over everything after the command byte.
    std::vector<uint8_t> writeRequest(const std::vector<uint8_t>& config) const;
};

// The layout for a kind and firmware number, whether or not a unit of that
// firmware can be configured.
ConfigLayout configLayout(UnitKind kind, int firmware);

// How a unit is read and written: the layout of its kind and firmware; none
// for a unit that cannot be configured (a type without a panel, a firmware
// that is no number, or one older than its kind's first configurable
// firmware). Every front end decides so, through this alone.
std::optional<ConfigLayout> configLayoutOf(const Unit& unit);

// VOQA's bits 7 and 6 (PIN, WIEGAND 32) exist from this firmware on; VOQI's
// second byte (the same two settings) from the other.
inline constexpr int voqaHighBitsFrom = 450;
inline constexpr int voqiSecondByteFrom = 140;

inline constexpr uint8_t fillByte = 51;
// Status bytes of a write reply.
inline constexpr uint8_t writeAccepted = 170;
inline constexpr uint8_t writeBadChecksum = 0;
