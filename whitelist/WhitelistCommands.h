#pragma once

#include <string_view>
#include <vector>

#include "monitor/ListSelection.h"
#include "monitor/ProcessRecord.h"
#include "monitor/ProcessSnapshot.h"
#include "monitor/Prompts.h"

inline constexpr std::string_view kProcessNotFoundMessage = "Process not found!";

// Whether two records name the same program: equal module paths and equal image file names,
// byte for byte (letter case counts). No other field is compared.
bool SameWhitelistEntry(const ProcessRecord& a, const ProcessRecord& b);

// "Add to Whitelist": appends a copy of the known record of every selected row whose program is
// not on the whitelist yet. A row without a known record gets "Process not found!".
void OnAddToWhitelist(const ListSelection& selection, const ProcessSnapshot& known,
                      std::vector<ProcessRecord>& whitelist, Prompter& prompter);

// "Remove from Whitelist": takes out the first whitelist entry naming the program of each
// selected row. Rows without a known record are skipped without a word.
void OnRemoveFromWhitelist(const ListSelection& selection, const ProcessSnapshot& known,
                           std::vector<ProcessRecord>& whitelist);
