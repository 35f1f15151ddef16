// upgrade-cli send with several --adapter: one worker process per adapter (a `send --worker`
// of its own: the transmission's state is process-wide, so no adapter's worker can touch
// another's), started, read and reported by this process. A fault on one adapter stays in its
// process; the others keep their pace.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/clitexts.h"
#include "cli/json.h"
#include "cli/send.h"
#include "platform/adapter_match.h"
#include "platform/adapters.h"
#include "platform/console.h"
#include "platform/localtime.h"
#include "platform/logprio.h"
#include "platform/process.h"
#include "transmit/datagram.h"
#include "transmit/reconnect.h"
#include "transmit/state.h"

namespace {

std::atomic<bool> g_stopAll{false};
extern "C" void OnStopAll(int) { g_stopAll = true; }

// A line from a worker: which one, from which stream.
struct SWorkerLine {
  std::size_t worker;
  bool events;  // standard output (JSON events); else standard error (lines)
  std::string text;
  bool end = false;  // the stream ended (no text)
};

// Lines of every worker's two streams, in the order they came, from one reader thread per stream.
class CLineQueue {
 public:
  void Push(SWorkerLine line) {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.push_back(std::move(line));
    ready_.notify_one();
  }
  // The lines so far, after waiting up to 100 ms for one.
  std::deque<SWorkerLine> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !lines_.empty(); });
    std::deque<SWorkerLine> taken;
    taken.swap(lines_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<SWorkerLine> lines_;
};

// Reads one stream of a worker line by line into the queue until it ends.
void ReadLines(platform::ChildProcess* child, std::size_t worker, bool events, CLineQueue* queue) {
  std::string pending;
  char buf[4096];
  for (;;) {
    const long n = events ? child->ReadOutput(buf, sizeof buf) : child->ReadErrors(buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      queue->Push({worker, events, pending.substr(0, end)});
  }
  if (!pending.empty()) queue->Push({worker, events, pending});
  queue->Push({worker, events, {}, true});
}

struct SWorker {
  std::string word;   // as the operator named it
  std::string label;  // as lines name it
  std::unique_ptr<platform::ChildProcess> child;
  std::vector<std::thread> readers;
  int ended = 0;  // streams ended
  int status = -1;
};

// The adapters the words name, each once; a usage error line in *error otherwise.
bool ResolveAll(const std::vector<std::string>& words, std::vector<SWorker>* workers, std::string* error) {
  std::vector<platform::AdapterInfo> all;
  if (platform::ListAdapters(all) != platform::AdapterListStatus::Ok) all.clear();
  std::vector<std::string> names;
  for (const std::string& word : words) {
    SChosenAdapter chosen;
    platform::AdapterInfo entry;
    if (!ChosenAdapterNamed(all, word, &chosen, &entry, error)) return false;
    if (std::find(names.begin(), names.end(), entry.name) != names.end()) {
      *error = "adapter " + platform::AdapterLabel(entry, entry.name) + " is named twice";
      return false;
    }
    names.push_back(entry.name);
    SWorker w;
    w.word = word;
    w.label = platform::AdapterLabel(entry, entry.name);
    workers->push_back(std::move(w));
  }
  return true;
}

// The worker's command line: this send's options for one adapter.
std::vector<std::string> WorkerArguments(const SendOptions& o, const std::string& word, std::uint32_t passes) {
  std::vector<std::string> args = {"send", "--worker", "--json", "--adapter", word, "--passes", std::to_string(passes),
                                   "--pause", o.pause, "--lang", o.lang};
  if (o.force) args.push_back("--force");
  if (o.verbose) args.push_back("-v");
  if (o.giveUpAfter > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", o.giveUpAfter);
    args.insert(args.end(), {"--give-up-after", text});
  }
  args.insert(args.end(), {"--", o.file});
  return args;
}

// "<N>upgrade-cli: TEXT" from a worker becomes "upgrade-cli: LABEL: TEXT", with this
// process's prefix for priority N (the journal's, where standard error is the journal).
std::string Prefixed(const std::string& label, const std::string& line) {
  std::string rest = line;
  platform::LogLevel level = platform::LogLevel::Info;
  if (rest.size() >= 3 && rest[0] == '<' && rest[2] == '>' && rest[1] >= '0' && rest[1] <= '7') {
    level = static_cast<platform::LogLevel>(rest[1] - '0');
    rest.erase(0, 3);
  }
  const std::string program = "upgrade-cli: ";
  if (rest.compare(0, program.size(), program) == 0) rest.erase(0, program.size());
  return platform::LogPriorityPrefix(level) + program + label + ": " + rest;
}

// Starts every worker and its two readers; false (the started ones stopped) when one cannot start.
bool StartWorkers(const SendOptions& o, std::uint32_t passes, std::vector<SWorker>& workers, CLineQueue& queue) {
  const std::string program = platform::OwnProgramPath();
  for (std::size_t i = 0; i < workers.size(); ++i) {
    std::string error;
    workers[i].child = platform::StartChildProcess(program, WorkerArguments(o, workers[i].word, passes), &error);
    if (!workers[i].child) {
      platform::PrintText(stderr, "upgrade-cli: %s\n",
                          clitexts::Format(clitexts::LanguageOf(o.lang), clitexts::Text::WorkerNotStarted,
                                           workers[i].label.c_str(), error.c_str())
                              .c_str());
      for (SWorker& w : workers)
        if (w.child) w.child->CloseInput();
      return false;
    }
    platform::ChildProcess* child = workers[i].child.get();
    workers[i].readers.emplace_back(ReadLines, child, i, true, &queue);
    workers[i].readers.emplace_back(ReadLines, child, i, false, &queue);
  }
  return true;
}

// Passes every worker's lines on until all have ended, and takes each one's exit status; Stop
// (a signal) reaches them through their standard input.
void Relay(const SendOptions& o, std::vector<SWorker>& workers, CLineQueue& queue) {
  std::size_t running = 0;
  for (const SWorker& w : workers) running += w.child ? 1 : 0;
  bool stopped = false;
  while (running > 0) {
    for (const SWorkerLine& line : queue.Take()) {
      SWorker& w = workers[line.worker];
      if (line.end) {
        if (++w.ended < 2) continue;
        for (std::thread& t : w.readers) t.join();
        w.status = w.child->Wait();
        --running;
      } else if (!line.events) {
        platform::PrintText(stderr, "%s\n", Prefixed(w.label, line.text).c_str());
      } else if (o.json) {
        platform::WriteText(stdout, line.text + "\n");
      }
    }
    if (g_stopAll.load() && !stopped) {
      stopped = true;
      for (SWorker& w : workers) w.child->CloseInput();
    }
  }
}

// One line for the run: which adapters reached their target; 0 when all did, else 1. The
// JSON's list of those that did not stays English.
int Conclude(const SendOptions& o, const std::vector<SWorker>& workers) {
  using clitexts::Text;
  const int language = clitexts::LanguageOf(o.lang);
  std::string failed, failedWords;
  for (const SWorker& w : workers) {
    if (w.status == 0) continue;
    const char* comma = failed.empty() ? "" : ", ";
    failed += comma + clitexts::Format(0, Text::FailedAdapter, w.label.c_str(), w.status);
    failedWords += comma + clitexts::Format(language, Text::FailedAdapter, w.label.c_str(), w.status);
  }
  const int status = failed.empty() ? 0 : 1;
  const std::string line = failed.empty()
                               ? clitexts::Format(language, Text::AllReached, static_cast<unsigned>(workers.size()))
                               : clitexts::Format(language, Text::NotAllReached, failedWords.c_str());
  platform::PrintText(stderr, "%supgrade-cli: %s: %s\n",
                      platform::LogPriorityPrefix(failed.empty() ? platform::LogLevel::Info : platform::LogLevel::Error)
                          .c_str(),
                      platform::IsoLocalTimeNow().c_str(), line.c_str());
  if (o.json) {
    JsonObject object;
    object.Text("time", platform::IsoLocalTimeNow())
        .Text("event", "all_finished")
        .Signed("status", status)
        .Whole("adapters", static_cast<std::uint32_t>(workers.size()))
        .Text("failed", failed);
    platform::WriteText(stdout, object.Line() + "\n");
  }
  return status;
}

}  // namespace

int SendOnSeveralAdapters(const SendOptions& o) {
  std::vector<SWorker> workers;
  std::string error;
  if (!ResolveAll(o.adapters, &workers, &error)) {
    platform::PrintText(stderr, "upgrade-cli: send: %s\n", error.c_str());
    return 2;
  }
  std::uint32_t passes = 0;
  if (const int refused = CheckFileLikeSend(o, &passes)) return refused;
  CLineQueue queue;
  platform::CatchStopSignals(OnStopAll);
  const bool started = StartWorkers(o, passes, workers, queue);
  Relay(o, workers, queue);
  platform::ReleaseStopSignals();
  const int status = Conclude(o, workers);
  return started ? status : 1;
}
