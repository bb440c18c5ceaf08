/*
 * Builds two donation addresses from the header's constants and opens both.
 */
#include "links/Donate.h"

#include "links/UrlOpener.h"

std::string PaymentPageAddress() {
    // std::to_string writes each identifier in decimal; the hosts are inserted as they stand,
    // unencoded.
    return "https://" + std::string(kPaymentPageHost) +
           "/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=" + std::to_string(kHostedButtonId);
}

std::string ForumPageAddress() {
    return "http://" + std::string(kForumHost) +
           "/Forums/bb/index.php?action=dlist;search=" + std::to_string(kForumMemberId) +
           ";u=0;sa=search;fields=uid";
}

void OnDonate(UrlOpener& opener) {
    opener.open(PaymentPageAddress());
    opener.open(ForumPageAddress());
}
