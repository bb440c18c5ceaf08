/*
 * Turns Infolinks.txt into skip phrases and link templates, and runs Internet Infos: each template
 * gets the percent-encoded process names, must be an http or https address, is fetched through
 * PageFetcher and opened through UrlOpener unless its first block is empty or holds a skip phrase;
 * Prompter shows the first failure, which ends the command.
 */
#include "links/InfoLinks.h"

#include <fstream>

#include "links/PageFetcher.h"
#include "links/UrlOpener.h"
#include "monitor/ListSelection.h"
#include "monitor/Prompts.h"

namespace {

constexpr std::string_view kNamePlaceholder = "%processname%";
constexpr std::string_view kBaseNamePlaceholder = "%process%";

// Pieces between '|' marks become phrases and empty ones are skipped: "ab||cd|" gives "ab" and
// "cd". The loop ends once a piece runs to the end of the line.
void SplitSkipPhrases(const std::string& line, std::vector<std::string>& phrases) {
    std::size_t position = 0;
    std::size_t end = 0;
    do {
        const std::size_t bar = line.find('|', position);
        // A line that starts with '|' switches the phrases off.
        if (bar == 0) {
            return;
        }
        end = bar == std::string::npos ? line.size() : bar;
        if (end > position) {
            phrases.push_back(line.substr(position, end - position));
        }
        position = end + 1;
    } while (end != line.size());
}

// One line without its line feed; a carriage return right before the feed goes too, as text
// mode reading drops it. False at the end of the file.
bool ReadTextLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) {
        return false;
    }
    // getline reaching the end of the file without a feed sets eof, so a last line that has no
    // feed keeps a trailing carriage return.
    const bool endedByFeed = !in.eof();
    if (endedByFeed && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

std::string ReplaceAll(std::string_view text, std::string_view placeholder,
                       std::string_view value) {
    std::string out;
    std::size_t position = 0;
    // Matches are found left to right without overlap, and an inserted value is never searched
    // again.
    for (std::size_t hit; (hit = text.find(placeholder, position)) != std::string_view::npos;
         position = hit + placeholder.size()) {
        out.append(text.substr(position, hit - position));
        out.append(value);
    }
    out.append(text.substr(position));
    return out;
}

std::string FetchFailure(const std::string& address, const std::string& reason) {
    return "The address could not be fetched:\n" + address + "\n\n" + reason;
}

}  // namespace

bool LoadInfoLinks(const std::string& folder, std::vector<std::string>& skipPhrases,
                   std::vector<std::string>& linkTemplates) {
    skipPhrases.clear();
    linkTemplates.clear();
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += kInfoLinksFileName;
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string line;
    // The first line always holds the skip phrases, even when it is empty; link templates start on
    // the second line.
    if (ReadTextLine(in, line)) {
        SplitSkipPhrases(LowerAscii(line), skipPhrases);
    }
    while (ReadTextLine(in, line)) {
        if (!line.empty()) {
            // Lower-casing the templates lets placeholders match in any case, but it lower-cases
            // the rest of each address too.
            linkTemplates.push_back(LowerAscii(line));
        }
    }
    return true;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Working on the unsigned byte keeps bytes from 0x80 up as valid indexes: 0xE9 gives
        // "%E9", a space gives "%20".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string BaseName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // "a.b.exe" gives "a.b"; "setup" gives an empty string, so %process% is then filled with
    // nothing.
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

std::string FillLinkTemplate(std::string_view linkTemplate, std::string_view name) {
    // Encoded, a program's own file name cannot add a host, path or query part, nor a
    // placeholder for the second pass.
    const std::string withName = ReplaceAll(linkTemplate, kNamePlaceholder, PercentEncode(name));
    return ReplaceAll(withName, kBaseNamePlaceholder, PercentEncode(BaseName(name)));
}

bool IsWebAddress(std::string_view address) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (address.size() > scheme.size() &&
            LowerAscii(address.substr(0, scheme.size())) == scheme) {
            return true;
        }
    }
    return false;
}

bool HoldsSkipPhrase(std::string_view firstBlock, const std::vector<std::string>& skipPhrases) {
    std::string text = LowerAscii(firstBlock);
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        // Text after a zero byte, such as binary content, is not searched.
        text.resize(zero);
    }
    for (const std::string& phrase : skipPhrases) {
        if (text.find(phrase) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void OnInternetInfos(const ListSelection& list, const std::vector<std::string>& skipPhrases,
                     const std::vector<std::string>& linkTemplates, PageFetcher& fetcher,
                     UrlOpener& opener, Prompter& prompter) {
    const int row = list.selectionMark();
    // With no selection mark the name is empty and every placeholder is filled with nothing.
    const std::string name = row >= 0 ? list.text(row, 0) : std::string();
    for (const std::string& linkTemplate : linkTemplates) {
        const std::string address = FillLinkTemplate(linkTemplate, name);
        if (!IsWebAddress(address)) {
            prompter.warning(FetchFailure(address, "Only http and https addresses are fetched."));
            // Returning here leaves the remaining templates unfetched; pages opened before stay
            // open.
            return;
        }
        const FetchResult page = fetcher.fetchFirstBlock(address);
        if (!page.ok) {
            prompter.warning(FetchFailure(address, page.error));
            return;
        }
        if (page.firstBlock.empty() || HoldsSkipPhrase(page.firstBlock, skipPhrases)) {
            continue;
        }
        opener.open(address);
    }
}
