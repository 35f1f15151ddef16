// The subcommands of upgrade-cli. Each registers itself on the application; its callback
// stores the process's exit status in `status`.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

void AddAdaptersCommand(CLI::App& app, int& status);
void AddSendCommand(CLI::App& app, int& status);
void AddInspectCommand(CLI::App& app, int& status);
void AddPlanCommand(CLI::App& app, int& status);

// The window's analysis of a file it is given (its Open), in language `language` (0 English,
// 1 Chinese): true when it refuses the file, with what the window showed then (its box, if
// any, and the version line) in `message`; g_nFilePolicy is the policy the file fits. Start's
// own checks follow it (CheckFileForStart). The analysis's trace goes to standard output.
bool AnalysisRefused(const std::string& path, int language, std::string& message);

// What the window's Start would answer for this file before it sends anything: the analysis,
// then Start's own checks (CheckFileForStart, which here arms nothing). True when it refuses,
// with the text of its message(s) in `message`.
bool RefusedLikeStart(const std::string& path, int language, std::string& message);
