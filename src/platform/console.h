#pragma once

#include <string>
#include <vector>

// What a program run from a shell needs of its terminal, and the requests to
// stop that reach it there: Ctrl+C, kill, a terminal that hangs up and a
// reader that went away (on Windows Ctrl+C, Ctrl+Break and closing the
// console).
namespace platform {

enum class StopRequest { Interrupt, Terminate, Hangup, BrokenPipe };

// From now on a stop request no longer ends the program: it waits for
// waitForStopRequest. Call it before the program starts any thread; on POSIX
// the threads started later inherit the held signals, and the tools started
// from them get the default handling back.
void holdStopRequests();

// Blocks until the next stop request and tells which it was. Only after
// holdStopRequests.
StopRequest waitForStopRequest();

// The exit status that tells a shell the program ended at the request: 130
// after Ctrl+C, 143 after kill, 129 after a hang-up, 141 after a broken pipe,
// as for a program the signal ended.
int stopExitStatus(StopRequest request);

// After a write of this thread failed: true when it failed because the
// reader of the pipe has gone, which is then a stop request that this thread
// takes. On POSIX the held SIGPIPE that the write raised goes to the writing
// thread alone, so waitForStopRequest never sees it. False when this thread
// does not hold SIGPIPE (holdStopRequests was not called, or the program was
// started with it ignored) or the write failed for another reason.
bool takeOwnBrokenPipe();

// Gives each of standard input, output and error that the program was
// started without an open stand-in that fails every use, so that no file
// the program opens later takes its place and receives what was meant for
// it. Call it first of all. Nothing to do on Windows.
void guardStandardStreams();

// The program's arguments after its name, as main received them; on Windows
// read anew from the wide command line, in UTF-8, so that a name of any
// letters arrives whole.
std::vector<std::string> programArguments(int argc, char** argv);

enum class ConsoleStream { Output, Error };

bool isTerminal(ConsoleStream stream);

// The terminal's width in columns; 0 when stream is no terminal or the width
// is not known.
int terminalColumns(ConsoleStream stream);

} // namespace platform
