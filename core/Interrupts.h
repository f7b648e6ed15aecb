// What an interrupt must not leave behind, and how it asks long work to stop.
//
// A file write registers its temporary file while it exists; the handlers that
// InstallInterruptHandlers sets for SIGINT, SIGTERM and SIGHUP remove every
// registered file and then end the program as the signal would have. While a
// caller has said that its work can be stopped (StoppableWork), the first SIGINT
// only sets the stop request that the work polls; a second one ends the program.
// Work that keeps what it has done when stopped (zelvo auto-decode --keep-partial)
// takes the first SIGTERM the same way, so that a stop asked for by another
// program still leaves the last good result.
#pragma once

namespace zelvo {

// Registers `path` (a file this process created and will rename or remove);
// returns the slot to pass to ForgetPendingFile, or -1 when every slot is taken.
int RegisterPendingFile(const char* path);
void ForgetPendingFile(int slot);
// Removes every registered file; safe inside a signal handler.
void RemovePendingFiles();

void InstallInterruptHandlers();

// True once SIGINT arrived during stoppable work (or RequestStop was called).
bool StopRequested();
void RequestStop();
void ClearStopRequest();

// Marks its lifetime as work that the first SIGINT (with `alsoTerm`, SIGINT or
// SIGTERM) stops instead of ending the program.
class StoppableWork {
 public:
  explicit StoppableWork(bool alsoTerm = false);
  ~StoppableWork();
  StoppableWork(const StoppableWork&) = delete;
  StoppableWork& operator=(const StoppableWork&) = delete;

 private:
  bool alsoTerm_;
};

}  // namespace zelvo
