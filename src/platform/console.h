#pragma once

// What a program run from a shell needs of its terminal, and the requests to
// stop that reach it there: Ctrl+C and kill (on Windows Ctrl+C, Ctrl+Break
// and closing the console).
namespace platform {

enum class StopRequest { Interrupt, Terminate };

// From now on a stop request no longer ends the program: it waits for
// waitForStopRequest. Call it before the program starts any thread; on POSIX
// the threads started later inherit the held signals, and the tools started
// from them get the default handling back.
void holdStopRequests();

// Blocks until the next stop request and tells which it was. Only after
// holdStopRequests.
StopRequest waitForStopRequest();

// The exit status that tells a shell the program ended at the request: 130
// after Ctrl+C, 143 after kill, as for a program the signal ended.
int stopExitStatus(StopRequest request);

enum class ConsoleStream { Output, Error };

bool isTerminal(ConsoleStream stream);

// The terminal's width in columns; 0 when stream is no terminal or the width
// is not known.
int terminalColumns(ConsoleStream stream);

} // namespace platform
