#pragma once
// The six process priority levels of the priority track bar (TrackBar1),
// from "Idle" to "Realtime", and setting them on Linux as nice values. Qt-free.
#include <string>

// One level: the text shown in Label4 and the nice value it stands for.
struct TPriorityLevel {
  const char* Label;
  int Nice;
};

// Number of levels; track bar positions run from 0 to kPriorityLevels - 1.
constexpr int kPriorityLevels = 6;

// The level of a track bar position; positions outside 0..5 are held to
// the nearest level.
const TPriorityLevel& PriorityLevel(int position);

// The text that Label4 shows for `position` ("Idle" ... "Realtime"), whether
// or not the system grants the level.
std::string PriorityLabel(int position);

// Sets the nice value of `position` on every thread of this process (on
// Linux each thread has its own). Threads made later take their creator's
// value, so the threads a job starts get the level without a second call:
// it is applied only when TrackBar1 changes (and once at start-up), not
// again at a job's start. Threads that end meanwhile are skipped. Returns true when
// every thread took the value; false when the system refused any (raising
// the priority needs privileges an ordinary user lacks; so does lowering a
// nice value again). Never throws; does not pump messages.
bool ApplyPriority(int position);
