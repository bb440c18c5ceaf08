/*
 * Checks that OnDonate opens the payment page and then the forum page, in that order and both
 * every time, whether the opener reports success or failure.
 */
#include <gtest/gtest.h>

#include "links/Donate.h"
#include "tests/links/Recorders.h"

namespace {

TEST(Donate, OpensThePaymentPageThenTheForumPageWhateverTheFirstGave) {
    const std::vector<std::string> expected = {
        "https://example.org/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=0",
        "http://example.com/Forums/bb/index.php?action=dlist;search=0;u=0;sa=search;fields=uid",
    };
    for (const bool opens : {true, false}) {
        RecordingOpener opener(opens);
        OnDonate(opener);
        EXPECT_EQ(opener.opened, expected);
    }
}

}  // namespace
