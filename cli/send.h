// upgrade-cli send: its options, and the run over several adapters at once (one worker process
// per adapter, each a `send` of its own, driven and reported by this one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/planning.h"

struct SendOptions {
  std::vector<std::string> adapters;  // --adapter, once per adapter (none: the one with an address)
  std::string file;
  std::string lang = "en";
  std::string passes = "0";   // a whole number (0: until interrupted), or "auto": planned
  std::string pause = "1ms";  // the pause after each datagram (checked by PauseValidator)
  PlanFigures figures;        // for --passes auto
  bool json = false;
  bool verbose = false;    // -v: which adapter, which scheduling the sending thread got
  double giveUpAfter = 0;  // seconds of outage after which to stop; 0: never
  bool force = false;
  // A worker process of a send over several adapters: its lines and JSON events name its
  // adapter, it prints no analysis trace, and the end of its standard input is Stop.
  bool worker = false;
};

// One `send` for every adapter in o.adapters (two or more), each in a worker process of its
// own with its own pace, mark, outages and passes. Every line and event names its adapter; one
// summary line per adapter and one for the run. 0 when every adapter reached its target, 1
// otherwise, 2 for a usage error (an adapter named that fits none or more than one, or twice).
int SendOnSeveralAdapters(const SendOptions& o);

// The file checks a send makes before it sends (the analysis, with its trace; Start's checks,
// arming nothing) and the passes it would send (planned for --passes auto): 0 with the
// passes in *passes, or 1 with the refusal said (and, with --json, its finished event).
int CheckFileLikeSend(const SendOptions& o, std::uint32_t* passes);
