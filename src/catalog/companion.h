#pragma once

#include <QString>

namespace catalog {

// What the maker's companion server "ZAZOZavi.Application" hears of the catalogue.
enum class CompanionNote {
    RefreshList,  // an object was added, deleted or given a new code
    RecordChange, // an existing object was saved
};

// CHKZAZOZAVI: the running companion server, else one the bus starts, is told the note.
// Without a server nothing is sent and nothing is reported.
void CHKZAZOZAVI(CompanionNote note);

// Tells the companion server (running, else started) the catalogue table of the profile
// just made current (OPENSERVER). Without a server nothing is sent and nothing is reported.
void openCompanionServer(const QString &catalogueTable);

// Asks the running companion server (none is started) to show its pop-up; true when one
// answered.
bool showCompanionPopup();


// The maker's Topobase bridge ("BrTb.Bridge"): its dialog WDLGTBDA makes representation
// models for Topobase from the catalogue table. Started when not running; without a bridge
// the planner is told that it is not installed on this computer.
void WDLGTBDA(const QString &catalogueFile, const QString &password);

} // namespace catalog
