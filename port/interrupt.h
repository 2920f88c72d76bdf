#pragma once
// Interrupts from outside (SIGINT, SIGTERM, SIGHUP): a thread of their own
// takes them, so no handler runs on a stage's fiber. An interrupt while a
// command runs asks that command to stop, as a parent's stop event does; the
// interpreter is told to halt either way. When the command has not ended 5
// seconds after the request, or at a second interrupt, the process removes
// its temporary files, ends the children it waits for (a SIGTERM, then a
// SIGKILL after a grace) and exits with 128 plus the signal's number: a
// stage that computes without calling the engine cannot hold it longer.
// SIGXFSZ is ignored, so a file-size limit is a failed write.
#include <string>

namespace port {

// Call in main before any other thread exists: every later thread inherits
// the blocked signals.
void InstallInterrupts();

// What an interrupt asks of the command that runs: called on the interrupt
// thread, so it must be safe from any thread. Null when no command runs.
using StopRequest = void (*)(void* context);
void SetStopRequest(StopRequest request, void* context);
// What an interrupt asks of the interpreter (raise HALT); set once.
void SetHaltRequest(void (*request)());

// Whether an interrupt has come in this process.
bool WasInterrupted();
// The signal of the first interrupt, also one sent but not yet taken; 0 when none.
int InterruptSignal();

// The temporary files the forced exit removes.
void KeepTemporaryFile(const std::string& path);
void DropTemporaryFile(const std::string& path);

}  // namespace port
