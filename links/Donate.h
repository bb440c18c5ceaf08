#pragma once

#include <string>
#include <string_view>

class UrlOpener;

// The donation pages of this distribution. Change these four values, and only these, to point
// the "Donate to Velun" button at real pages.
inline constexpr std::string_view kPaymentPageHost = "example.org";
inline constexpr unsigned long long kHostedButtonId = 0;
inline constexpr std::string_view kForumHost = "example.com";
inline constexpr unsigned long long kForumMemberId = 0;

// The payment provider's hosted-button page.
std::string PaymentPageAddress();
// The forum's member-search page.
std::string ForumPageAddress();

// "Donate to Velun": opens the payment page, then the forum page, whatever the first gave.
void OnDonate(UrlOpener& opener);
