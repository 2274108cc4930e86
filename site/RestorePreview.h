#pragma once

#include "bus/BusLink.h"
#include "site/SiteBackup.h"
#include "site/SiteFile.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What a restore would do, unit by unit, before anything is written: the
// plan of each unit of a site file and, for a unit to be written, what it
// holds now, in the words the restore dialog shows.

// A unit of the file as the restore goes on with it.
struct PlannedUnit {
    RestorePlan plan;
    std::optional<std::vector<uint8_t>> current; // what the unit holds now; none when not read or unreadable
    QString readFailure;                         // why it could not be read
    bool lineFailed = false;                     // the line failed while it was read (readFailure says how)
};
// Plans the restore of a unit and, for one that is written, reads what it
// holds now with the saved layout. A line failure during the plan is raised
// as ESynaSerError; one during the read is said in the result.
PlannedUnit planRestoreReading(BusLink& link, const SiteUnit& unit);

// What the restore does with the unit, as the dialog and the summary say
// it: "obnovit", "obnovit – vyměněná jednotka (teď 20429999)",
// "obnovit – současnou konfiguraci nelze přečíst (…)",
// "vynechat – na adrese je teď KR06 3.1.0", "vynechat – jednotka chybí (…)",
// "vynechat – odpověď přišla pozdě".
QString outcomeText(const PlannedUnit& unit);

struct RestorePreviewChange {
    QString caption; // the panel's caption of the control
    QString before;  // what the unit holds now, in the panel's words
    QString after;   // what the backup holds
};

struct RestorePreviewUnit {
    QString unit;    // "001 VOQA 4.5.0  20301234"
    QString outcome; // outcomeText
    bool writes = false;
    std::vector<RestorePreviewChange> changes; // the settings that differ
    bool unread = false;                       // written, but what it holds now could not be read: no changes are known
};

// The preview of one unit of the file: its label, outcome and, for a unit
// written, the settings that change, when what it holds now was read.
RestorePreviewUnit previewOf(const PlannedUnit& planned, const SiteUnit& saved);
