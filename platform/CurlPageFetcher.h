#pragma once

#include <chrono>

#include "links/PageFetcher.h"

struct CurlFetchLimits {
    std::chrono::seconds connectTimeout{10};
    // A server that accepts and then sends nothing would otherwise hold the window forever.
    std::chrono::seconds stallTimeout{30};
    // Bounds slow trickles and long redirect chains alike.
    std::chrono::seconds totalTimeout{60};
    long maxRedirects = 10;
};

// One synchronous libcurl transfer per address: only http and https, redirects followed
// within the limits, compressed bodies decoded, and the transfer stopped after the first
// block of the body.
class CurlPageFetcher final : public PageFetcher {
public:
    explicit CurlPageFetcher(CurlFetchLimits limits = {});
    FetchResult fetchFirstBlock(const std::string& address) override;

private:
    CurlFetchLimits m_limits;
};
