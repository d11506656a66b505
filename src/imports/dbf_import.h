#pragma once

namespace vesk {

class TTransMission;
struct TMission;

// Imports the task's DBF interface file (its path with the date placeholders expanded for
// today): interbank bond basic information ("1"), open-end fund basic information ("2"),
// interbank bond quotes ("3") and open-end fund net values ("4"), and JSZ net values into risk
// thresholds ("8", handled record by record by TNetValueImport); records of other task codes are
// counted without a request. Writes the start line, a line per rejected record and the
// result line, or one failure line when an error ends the import. A field that is no number by
// the imports' one rule (a blank integer field is 0) rejects its record with a line naming the
// record and the field. Records marked deleted count nowhere, also those after a JSZ date stop.
// True when every live record of the file was handled.
bool ImportDbfFile(TTransMission& window, TMission& mission);

}  // namespace vesk
