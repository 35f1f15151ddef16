// The console the command-line programs run in: their arguments, and the text they print.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// The program's arguments as UTF-8, read once at the start of main. On POSIX systems argv
// itself; on Windows the command line as the system holds it (UTF-16, CommandLineToArgvW),
// converted to UTF-8, so that a file name in any script reaches the program whole (the
// C runtime's argv is in the ANSI code page, which cannot hold most names). argc is set to
// the count; the texts live as long as the process.
// On Windows this also puts standard output and standard error in binary mode: every
// command-line program starts here, and what it prints then reaches a file or a pipe with LF
// line ends only, as on POSIX systems (the C runtime's text mode would turn each "\n" into
// "\r\n" on its own).
char** Utf8Arguments(int& argc, char** argv);

// For the window program's --help and --version: a Windows program of the window subsystem
// is given no console, so when its standard output goes to no file or pipe, it is attached
// to the console of the program that started it (cmd.exe, PowerShell), whose screen becomes
// its standard output and error, where WriteText then writes. Nothing to do on POSIX
// systems, where the window program prints to the terminal it was started from.
void UseStartingConsole();

// True when the stream is an interactive terminal or console (for progress displays); a
// file, a pipe or the null device is not one.
bool IsTerminal(std::FILE* stream);

// Puts standard output in binary mode, so that "\r\n" in trace lines reaches it unchanged
// (nothing to do on POSIX).
void SetBinaryStdout();

// Called first in main: a standard stream whose descriptor is closed (a program started with
// ">&-") is held on the null device opened for reading, so that no file the program opens
// takes its number (its bytes would mix with the program's output) and writes to the stream
// fail as they would on the closed one. Nothing to do on Windows.
void HoldStandardStreams();

// Writes UTF-8 text to stdout or stderr. On Windows a console gets it through WriteConsoleW
// (right in every console code page); a file or a pipe gets the UTF-8 bytes with no
// byte-order mark and LF line ends only ("\r\n" in the text, as the analysis's trace lines
// have it, becomes "\n"), one line end throughout as on POSIX systems, where the text goes
// out unchanged. What the stream had buffered goes first.
// False when the text did not all go out; the stream's first failure is kept with its reason
// (OutputFailure), so that the program's end says it (FinishOutput).
bool WriteText(std::FILE* stream, const std::string& utf8);

// printf to a stream through WriteText. The formats are those of the C99 printf everywhere
// (the MinGW runtime's own printf, "%zu" included), which GCC calls gnu_printf.
#if defined(__clang__)
[[gnu::format(printf, 2, 3)]]
#else
[[gnu::format(gnu_printf, 2, 3)]]
#endif
bool PrintText(std::FILE* stream, const char* format, ...);

// Why the first write to stdout or stderr that failed did ("No space left on device"); empty
// while every write went out.
std::string OutputFailure(std::FILE* stream);

// Keeps the reason of a failed write to stdout or stderr, unless one is kept already (the
// backends' WriteText, and FinishOutput, call it).
void NoteOutputFailure(std::FILE* stream, const std::string& reason);

// The text of an errno value; "the system gave no reason" for 0.
std::string ErrnoText(int error);
// The C library's write of `bytes` and its flush, a failure kept as NoteOutputFailure keeps it:
// the backends' WriteText for a stream that is no console.
bool WriteBytes(std::FILE* stream, const std::string& bytes);

// Says once in the process, on standard error, that standard output could not be written:
// "PROGRAM: cannot write standard output: REASON" (nothing when standard error failed too).
// True when standard output has failed.
bool SayOutputFailure(const char* program);

// The end of every command-line program's main: flushes standard output and standard error,
// says a failure of standard output (SayOutputFailure) and answers the exit status: 1 where
// it was 0 and either stream lost text, the status given otherwise (2 for a usage error, or
// a worse one, stays).
int FinishOutput(const char* program, int status);

// The signals that end a long run as the operator's Stop does: Ctrl-C, a termination, and on
// POSIX systems the hang-up of the terminal (a dropped remote login), each handed to
// `handler`. From then on a write to a closed pipe fails (EPIPE) instead of ending the
// process, so a run outlives the reader of its output. ReleaseStopSignals puts the defaults
// of the stop signals back.
void CatchStopSignals(void (*handler)(int));
void ReleaseStopSignals();
// "SIGINT", "SIGTERM", "SIGHUP", or the number for any other.
std::string StopSignalName(int signal);

}  // namespace platform
