// The clipboard round trip both platforms' tests run: the size query fits
// the text, the text comes back, and an empty text is an empty text.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TvWindow.h"

inline void ExpectClipboardRoundTrip(const std::u16string& text) {
    EXPECT_EQ(Tovix::Clipboard_SetText(text.c_str()), 0);
    const int size = Tovix::Clipboard_GetText(nullptr);
    ASSERT_GE(size, int((text.size() + 1) * 2));
    std::vector<char16_t> buffer(size_t(size) / 2 + 1, u'#');
    EXPECT_EQ(Tovix::Clipboard_GetText(buffer.data()), 0);
    EXPECT_EQ(std::u16string(buffer.data()), text);
    EXPECT_EQ(Tovix::Clipboard_SetText(u""), 0);
    EXPECT_EQ(Tovix::Clipboard_GetText(buffer.data()), 0);
    EXPECT_EQ(buffer[0], 0);
}
