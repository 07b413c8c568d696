/*
 * Gives each TJobEnd value the lower-case name that logs and machine-readable output show.
 */
#include "JobOutcome.h"

const char* JobEndName(TJobEnd end) {
  switch (end) {
    case TJobEnd::None:
      return "none";
    case TJobEnd::Completed:
      return "completed";
    case TJobEnd::Aborted:
      return "aborted";
    case TJobEnd::Failed:
      return "failed";
    case TJobEnd::OutOfMemory:
      return "out of memory";
    case TJobEnd::NothingToDo:
      return "nothing to do";
  }
  // Reached only by a value outside the listed enumerators.
  return "unknown";
}
