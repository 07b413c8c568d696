#pragma once
// How the last job ended, as the job control records it. Front ends read
// it instead of interpreting the messages the job showed: the command
// line's exit status, the window's close handling, the tests.
#include <string>

enum class TJobEnd {
  None,         // no job has run yet
  Completed,    // the output was written in full (warnings may have been shown)
  Aborted,      // stopped by the Abort click; what was done may be written
  Failed,       // a failure message was shown; Message holds its text
  OutOfMemory,  // "Alocate Memory Error!": nothing written, the program ends
  NothingToDo,  // nothing to process (an input with streams but no video)
};

struct TJobOutcome {
  TJobEnd End = TJobEnd::None;
  std::string Message;  // the first failure's message when End is Failed
  // The output file was written (after an abort too: what was done). False
  // when the old file of that name, if any, was left as it was.
  bool Saved = false;
  // What the message leaves out, for front ends that can show more than
  // the window's fixed text: the file concerned and the system's reason
  // ("in.avi: No such file or directory"). Often empty.
  std::string Detail{};
};

// "completed", "aborted", ... for logs and machine-readable output.
const char* JobEndName(TJobEnd end);
