// What the console's files share among themselves; not for the programs.
#ifndef CONSOLE_CONSOLE_INTERNAL_H
#define CONSOLE_CONSOLE_INTERNAL_H

#include <cstddef>
#include <string_view>

namespace console::detail {

// ---- output.cpp
// Waits until fd is ready for `events` (POLLIN, POLLOUT): how a standard
// stream left non-blocking is waited on. Returns at once when interrupted,
// for the caller to try again; where poll itself fails (an open-file limit of
// 0 refuses it) it sleeps a little instead, so a retry loop never spins.
void WaitUntilReady(int fd, short events);
// A newline reached the screen after all that was written out so far: the
// echo of a line typed at the terminal, or a notice's own.
void LineEnded();
// True when output was written out since the last newline, and with no
// newline of its own (a prompt answered ahead); its text, for ShowPromptAgain.
bool LineOpen();
std::string_view OpenLine();
// The output goes to a string of the caller's (UseOutput), not to a stream.
bool OutputToSink();
// Something waits to be written out.
bool OutputPending();

// ---- input.cpp
// The descriptor read, and whether the input is text given in-process.
int InputDescriptor();
bool InputFromText();

// ---- hidden_input.cpp
// After a hidden line is read: shows the newline the terminal did not echo.
void AfterRead();
// Before a read while input is hidden: waits for a line, showing the prompt
// again each time the program was stopped and brought back meanwhile.
void BeforeRead();

} // namespace console::detail

#endif
