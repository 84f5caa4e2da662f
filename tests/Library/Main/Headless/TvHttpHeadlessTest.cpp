#include <gtest/gtest.h>

#include <string>

#include "TvHttp.h"
#include "TvPlatform.h"

using namespace Tovix;

// The query joins the path behind a '?'; a path and query that together
// leave no room for the terminator are refused, not cut.
TEST(HttpHeadless, SplitUrlJoinsTheQueryOnlyWhenItFits) {
    const HTTP_CLIENT* client = HttpPlatform_GetClient();
    HTTP_URL_PARTS parts{};
    ASSERT_EQ(client->SplitUrl("http://example.test/a/b?x=1&y=2", &parts), 0);
    EXPECT_STREQ(parts.UrlPath, "/a/b?x=1&y=2");
    EXPECT_STREQ(parts.HostName, "example.test");
    EXPECT_EQ(parts.Port, 80);

    // "/" + "?" + query: the longest that fits is one byte short of the part.
    const std::string base = "http://example.test/?";
    const std::string longest(HTTP_URL_PART_BYTES - 3, 'q');
    ASSERT_EQ(client->SplitUrl((base + longest).c_str(), &parts), 0);
    EXPECT_EQ(std::string(parts.UrlPath), "/?" + longest);
    EXPECT_EQ(client->SplitUrl((base + longest + "q").c_str(), &parts), -1);
}
