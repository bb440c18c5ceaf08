#pragma once

#include <string>

// The first block of a web page's body, or the client's own words for why it could not be had.
struct FetchResult {
    bool ok = false;
    std::string firstBlock;  // may be empty: the page had no body
    std::string error;       // set when !ok
};

class PageFetcher {
public:
    virtual ~PageFetcher() = default;
    virtual FetchResult fetchFirstBlock(const std::string& address) = 0;
};
