// Putting back the changes of install runs that were killed or crashed, found by their journals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrom {

// One interrupted run that was dealt with.
struct XRecoveredRun {
  std::string Title;           // the product the run installed
  std::string JournalPath;     // its journal, now removed
  bool Committed = false;      // the run had succeeded: only what it kept for a rollback was removed
  std::size_t Changes = 0;     // the changes put back (or, for a committed run, the kept files dropped)
  std::int32_t Left = 0;       // changes that could not be put back (each is logged)
  std::int32_t Leftovers = 0;  // temporary files of writes that were cut short, removed
};

// Looks in the state folder of this run's scope (KestromStateFolder) for journals of runs that are gone (their
// lock is free) and puts each such run back: the temporary files its writes left are removed, then every change
// it recorded is undone, the last first, in the registry store it wrote; a run that had succeeded only loses the
// files it kept for a rollback. Each journal is removed when done, and each run is logged. A journal that is not
// one, or (for root) one that another user could have written, is left alone and logged.
//
// Call it when a program that installs or uninstalls starts, before it changes anything. Thread-safety: any one
// thread; runs of other processes may start and end meanwhile (their journals are locked).
std::vector<XRecoveredRun> RecoverInterruptedRuns();

// The line a program shows for `run`: "An interrupted install of "Orvel" was undone: 12 changes were put back."
// (or, for a run that had succeeded, that the copies it kept were removed).
std::string RecoveredRunText(const XRecoveredRun& run);

}  // namespace kestrom
