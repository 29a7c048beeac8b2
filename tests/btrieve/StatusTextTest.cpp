// statusText: known codes, codes missing from the table, the extremes.
#include "btrieve/StatusText.h"

#include <gtest/gtest.h>

namespace {

// Codes missing from the table fall back to "Unknown Error" with the number kept in front. This
// covers gaps between known codes (13, 23, 134) and the top value 65535.
TEST(StatusText, KnownAndUnknownCodes) {
    struct Case {
        int code;
        const char* want;
    } cases[] = {
        {0, "0: No Error"},
        {9, "9: End Of File"},
        {12, "12: File Not Found"},
        {13, "13: Unknown Error"},
        {20, "20: MKDE Inactive"},
        {21, "21: Key Buffer Too Short"},
        {23, "23: Unknown Error"},
        {48, "48: Invalid Alternate Collating Sequence Definition"},
        {84, "84: Record Is Locked"},
        {85, "85: File Is Locked"},
        {105, "105: File Cannot Be Created With Variable Tail Allocation Tables"},
        {133, "133: More than 5 concurrent users attempted to access the same"},
        {134, "134: Unknown Error"},
        {2001, "2001: DLL Memory Allocation/Access Error"},
        {65535, "65535: Unknown Error"},
    };
    // Each failure is tagged with the code being checked.
    for (const Case& c : cases) EXPECT_STREQ(kvx::statusText(c.code).c_str(), c.want) << c.code;
}

}  // namespace
