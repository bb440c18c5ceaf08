#pragma once

#include <string>

// Hands a web address to the user's default browser. The result is not examined by callers.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const std::string& address) = 0;
};
