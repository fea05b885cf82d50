// The formatter both programs print their few numbers and texts with.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime.h"

namespace {

// Every format of the table takes a number, then a text.
struct Case {
    const char* format;
    int number;
    const char* text;
    size_t capacity;
    const char* expected;
};

TEST(FormatText, FormatsTheFormsTheProgramsPrintWithinTheCapacity) {
    const Case cases[] = {
        {" Insert disk #%d, hit any key to continue :%s", 3, "", 64, " Insert disk #3, hit any key to continue :"},
        {"MVAR%04d%s", 1, ".ZIP", 64, "MVAR0001.ZIP"},
        {"MVAR%04d%s", 12345, ".ZIP", 64, "MVAR12345.ZIP"},  // a width is a minimum
        {"%d%s", -42, "", 64, "-42"},
        {"%05d%s", -42, "", 64, "-0042"},
        {"%4d%s", -42, "", 64, " -42"},
        {"%d%s", -2147483647 - 1, "", 64, "-2147483648"},
        {"%u%s", 40000, "", 64, "40000"},
        {"%c%s", 'A', "BC", 64, "ABC"},
        {"%d%%%s", 100, "", 64, "100%"},
        {"%d%q%s", 1, "", 64, "1%q"},  // an unknown form is written as it stands
        {"error %d: %s", 7, "not enough memory", 12, "error 7: no"},  // cut at the capacity
        {"%d%s", 123456, "", 4, "123"},
        {"%d%s", 5, "x", 1, ""},
    };
    for (const Case& c : cases) {
        char out[65];  // one more than the largest capacity, to see a write past it
        std::memset(out, '#', sizeof out);
        int length = format_text(out, c.capacity, c.format, c.number, c.text);
        EXPECT_EQ(std::string(out), c.expected) << c.format;
        EXPECT_EQ(static_cast<size_t>(length), std::strlen(out)) << c.format;
        EXPECT_EQ(out[c.capacity], '#') << "wrote past the capacity: " << c.format;
    }
}

}  // namespace
