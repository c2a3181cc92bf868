/*
 * Checks the two UTF conversions against fixed expectations and against each other: well-formed
 * text must survive the trip to UTF-16 and back, and malformed input on either side must turn into
 * U+FFFD.
 */
#include "platform/core/utf16.h"

#include <gtest/gtest.h>

namespace arena {
namespace {

TEST(Utf16, RoundTripsAsciiChineseAndSurrogatePairs) {
    const std::string text = "EnterName \xE6\x88\xBF\xE9\x97\xB4 \xF0\x9F\x98\x80";
    const std::u16string units = Utf8ToUtf16(text);
    EXPECT_EQ(units, u"EnterName \u623F\u95F4 \U0001F600");
    EXPECT_EQ(Utf16ToUtf8(units), text);
    EXPECT_TRUE(Utf8ToUtf16("").empty());
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
    const struct {
        const char* utf8;
        std::u16string expected;
    } cases[] = {
        {"\x80x", u"\uFFFDx"},                  // stray continuation byte
        {"\xC0\x80x", u"\uFFFDx"},              // overlong NUL
        {"\xE6\x88x", u"\uFFFDx"},              // cut short before the third byte
        {"\xED\xA0\x80", u"\uFFFD"},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},        // beyond U+10FFFF
        {"\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected);
    }
    // A low surrogate with nothing before it and a high one at the end are both unpaired, so each
    // becomes its own U+FFFD. The literal is split because \xBDa would read the a as another hex
    // digit.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'a', char16_t(0xD800)}), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace arena
