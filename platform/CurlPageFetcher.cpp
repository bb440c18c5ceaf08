/*
 * Fetches the start of a page's body with one blocking libcurl easy transfer. fetchFirstBlock
 * makes an easy handle and a one-entry header list, then hands them to Configure with an error
 * buffer and a FirstBlock before running curl_easy_perform. The write callback TakeFirstBlock
 * copies the first non-empty block and returns 0, which makes libcurl abort the transfer. A write
 * error after a block was taken therefore counts as success. Any other failure becomes a message
 * through Failure, and the constructor runs curl_global_init once per process before any handle
 * exists.
 */
#include "platform/CurlPageFetcher.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// Shared between fetchFirstBlock and the callback through CURLOPT_WRITEDATA; taken tells the
// deliberate abort apart from a real write error.
struct FirstBlock {
    std::string bytes;
    bool taken = false;
};

// Keeps the first block and ends the transfer: the rest of the page is never needed.
std::size_t TakeFirstBlock(char* data, std::size_t size, std::size_t count, void* userData) {
    auto* block = static_cast<FirstBlock*>(userData);
    const std::size_t length = size * count;
    // Returning 0 here equals the length, so an empty call lets the transfer go on and leaves
    // taken false.
    if (length == 0) {
        return 0;
    }
    // Only one block is ever stored, because the return below stops the transfer.
    block->bytes.assign(data, length);
    block->taken = true;
    return 0;  // anything but `length` aborts with CURLE_WRITE_ERROR
}

struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

CURLcode Configure(CURL* curl, const CurlFetchLimits& limits, const std::string& address,
                   curl_slist* headers, char* errorBuffer, FirstBlock* block) {
    // libcurl takes these timeouts as long seconds.
    const auto seconds = [](std::chrono::seconds value) {
        return static_cast<long>(value.count());
    };
    CURLcode code = CURLE_OK;
    // Once an option fails, every later one is skipped and that first code is returned. The
    // options below stop a transfer that stays under 1 byte per second for stallTimeout seconds.
    // ACCEPT_ENCODING "" offers every encoding libcurl supports and decodes the body.
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) {
            code = curl_easy_setopt(curl, option, value);
        }
    };
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_URL, address.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, limits.maxRedirects);
    set(CURLOPT_USERAGENT, "RVX");
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_CONNECTTIMEOUT, seconds(limits.connectTimeout));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, seconds(limits.stallTimeout));
    set(CURLOPT_TIMEOUT, seconds(limits.totalTimeout));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_WRITEFUNCTION, &TakeFirstBlock);
    set(CURLOPT_WRITEDATA, static_cast<void*>(block));
    return code;
}

// The buffer holds libcurl's detailed message when it wrote one; otherwise it is still zeroed and
// the generic text for the code is used. ok keeps its default.
FetchResult Failure(CURLcode code, const char* errorBuffer) {
    FetchResult result;
    result.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    return result;
}

}  // namespace

CurlPageFetcher::CurlPageFetcher(CurlFetchLimits limits) : m_limits(limits) {
    static std::once_flag once;
    // call_once keeps global init to a single run even when several fetchers are built on
    // different threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

FetchResult CurlPageFetcher::fetchFirstBlock(const std::string& address) {
    // Zeroed so Failure finds an empty string when libcurl wrote nothing, including failures
    // before CURLOPT_ERRORBUFFER is set.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const std::unique_ptr<CURL, EasyCleanup> curl(curl_easy_init());
    if (!curl) {
        return Failure(CURLE_FAILED_INIT, errorBuffer);
    }
    // Ask the origin, not a cache on the way.
    const std::unique_ptr<curl_slist, ListCleanup> headers(
        curl_slist_append(nullptr, "Cache-Control: no-cache"));
    // curl_slist_append gives null when it can't allocate.
    if (!headers) {
        return Failure(CURLE_OUT_OF_MEMORY, errorBuffer);
    }
    // Lives on this stack frame for the whole perform call, which receives its address as
    // WRITEDATA.
    FirstBlock block;
    CURLcode code = Configure(curl.get(), m_limits, address, headers.get(), errorBuffer, &block);
    if (code != CURLE_OK) {
        return Failure(code, errorBuffer);
    }
    code = curl_easy_perform(curl.get());
    // A 100 KiB body gives its first chunk to the callback, perform returns CURLE_WRITE_ERROR with
    // taken true, and the result is ok. An empty body returns CURLE_OK with no block, so the
    // result is ok with empty firstBlock.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && block.taken)) {
        return Failure(code, errorBuffer);
    }
    FetchResult result;
    result.ok = true;
    result.firstBlock = std::move(block.bytes);
    return result;
}
