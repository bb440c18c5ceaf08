#pragma once

#include <string>
#include <string_view>
#include <vector>

class ListSelection;
class PageFetcher;
class Prompter;
class UrlOpener;

inline constexpr std::string_view kInfoLinksFileName = "Infolinks.txt";

// Reads Infolinks.txt in `folder` (the executable's folder; a trailing '/' is optional, an
// empty folder means the current one). The first line gives the skip phrases, every further
// non-empty line a link template; both lower-cased. Both lists are replaced; they stay empty
// when the file cannot be read, which is not reported. True when the file could be opened.
bool LoadInfoLinks(const std::string& folder, std::vector<std::string>& skipPhrases,
                   std::vector<std::string>& linkTemplates);

// "Internet Infos": fills the name of the process in the selection mark's row into every
// template, fetches each address once and opens it unless its first block holds a skip
// phrase. An address that cannot be fetched is reported and ends the command there.
void OnInternetInfos(const ListSelection& list, const std::vector<std::string>& skipPhrases,
                     const std::vector<std::string>& linkTemplates, PageFetcher& fetcher,
                     UrlOpener& opener, Prompter& prompter);

// The steps of the command, for callers and tests that need one of them alone.

// Changes ASCII capitals only; every other byte stays as it is.
std::string LowerAscii(std::string_view text);
// RFC 3986: every byte except the unreserved ALPHA / DIGIT / "-" / "." / "_" / "~" as %XX.
std::string PercentEncode(std::string_view text);
// The name up to, not including, its last '.'; empty when it has none.
std::string BaseName(std::string_view name);
// Every "%processname%" replaced by the encoded name, left to right, then every "%process%"
// of that result by the encoded base name.
std::string FillLinkTemplate(std::string_view linkTemplate, std::string_view name);
// Only these are fetched and opened: "http://" or "https://" followed by something.
bool IsWebAddress(std::string_view address);
// The first block of a page, lower-cased and cut at its first zero byte, holds a phrase.
bool HoldsSkipPhrase(std::string_view firstBlock, const std::vector<std::string>& skipPhrases);
