#pragma once

#include "links/UrlOpener.h"

// Hands http and https addresses to the desktop's default browser (xdg-open). The address's
// bytes are taken as they stand, already encoded; anything that does not parse strictly as
// such an address is refused.
class QtUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& address) override;
};
