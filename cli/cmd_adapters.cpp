// upgrade-cli adapters: the adapter list as the window's adapter box shows it.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/console.h"
#include "platform/adapters.h"
#include "transmit/sender.h"

// Registers the adapters subcommand. Its callback sets status to 1 when the list is not Ok, and
// otherwise to 0 after every line is written.
void AddAdaptersCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand(
      "adapters", "List the network adapters a transmission can use, one per line: INDEX<TAB>ENTRY,\n"
                  "where ENTRY is the text of the window's adapter box and INDEX is what\n"
                  "`send --adapter` takes, as it takes ENTRY. The window lists the first ten;\n"
                  "`send` takes every adapter by name or address, so those beyond the ten follow\n"
                  "with \"-\" for INDEX and a last column \"(not in the window's list)\".");
  // The flag writes into *verbose when CLI11 parses, after this function has returned; the
  // callback's copy of the shared pointer keeps that storage alive.
  auto verbose = std::make_shared<bool>(false);
  cmd->add_flag("-v,--verbose", *verbose,
                "Add two columns: the adapter's friendly name (on Windows the name the operator\n"
                "knows, such as \"Ethernet 2\"; on Linux the interface name) and its system name\n"
                "(on Windows its GUID); `send --adapter` takes either");
  cmd->callback([&status, verbose] {
    std::vector<platform::AdapterInfo> adapters;
    // Any status other than Ok is reported as no adapter found, not just an empty list.
    if (platform::ListAdapters(adapters) != platform::AdapterListStatus::Ok) {
      platform::PrintText(stderr, "upgrade-cli: no network adapter found\n");
      status = 1;
      return;
    }
    for (std::size_t i = 0; i < adapters.size(); ++i) {
      const platform::AdapterInfo& a = adapters[i];
      // Beyond the window's ten an index names nothing (the window and `send` agree on the
      // indexes), but the name and the address still do.
      const bool listed = i < platform::kAdaptersConsidered;
      // If kAdaptersConsidered is 10, the eleventh adapter (i = 10) gets "-" as its index and the
      // trailing note.
      const std::string index = listed ? std::to_string(i) : "-";
      std::string line = index + "\t" + platform::AdapterEntryText(a);
      // The verbose columns come before the not-listed note, so the note is always the last
      // column.
      if (*verbose) line += "\t" + a.friendlyName + "\t" + a.name;
      if (!listed) line += "\t(not in the window's list)";
      platform::WriteText(stdout, line + "\n");
    }
    status = 0;
  });
}
