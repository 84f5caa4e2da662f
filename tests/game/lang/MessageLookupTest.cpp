/*
 * Checks the message table row by row, and the wide and narrow lookups that read it. A literal or
 * a run-time text becomes a MessageKey, the key gives a row number, and the lookup picks that
 * row's Japanese or English text by the global InterfaceLanguage at the time of the call. A text
 * that is no key has a negative row, which the lookups turn into a fixed error string. The tests
 * set the language through the fixture, whose TearDown restores English, because the setting is
 * shared by the whole process.
 */
#include "lang/MessageLookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "TvChar.h"

// Named one by one: the test files share compile units, and a whole
// namespace brought in here would reach the game tests after this one.
using Tovix::CHAR_CODE_UTF16LE;
using Tovix::CHAR_CODE_UTF8;
using Tovix::String_Convert;

namespace {

// Keys are checked when the caller is compiled.
static_assert(MessageKey(u"Meiryo").Row() >= 0);
static_assert(MessageKey::FromText(u"Meiryo ").Row() < 0);

// Sets the interface language for one test and puts the start-up value back.
class MessageLookup : public ::testing::Test {
protected:
    void TearDown() override { InterfaceLanguage = INTERFACE_LANGUAGE_ENGLISH; }
    static void Use(int32_t language) { InterfaceLanguage = language; }
};

// Converts in two passes: the first, with no output buffer, measures, and the second fills a
// string of that size. The length -1 means that the input runs to its terminator, which a view
// need not have, hence the copy. The measured size includes the terminator, and the last resize
// drops it: u"←" measures 4 bytes and leaves 3.
std::string Utf8(std::u16string_view text) {
    const std::u16string copy(text);
    const int bytes = String_Convert(copy.c_str(), -1, CHAR_CODE_UTF16LE, nullptr, 0, CHAR_CODE_UTF8);
    std::string out(size_t(bytes), '\0');
    String_Convert(copy.c_str(), -1, CHAR_CODE_UTF16LE, out.data(), out.size(), CHAR_CODE_UTF8);
    out.resize(out.size() - 1);
    return out;
}

// The six expected counts add up to the 376 rows, so adding or removing a table row means changing
// both its group's count and the total here.
TEST_F(MessageLookup, TableHoldsEveryGroupsRowsOnceAndInOrder) {
    const std::map<MessageGroup, int> expected = {
        {MESSAGE_GROUP_STARTUP, 121}, {MESSAGE_GROUP_GAME_DATA, 51}, {MESSAGE_GROUP_INTERPRETER, 104},
        {MESSAGE_GROUP_MAP, 22},      {MESSAGE_GROUP_PICTURE, 24},   {MESSAGE_GROUP_MESSAGE_WINDOW, 54},
    };
    std::map<MessageGroup, int> counts;
    int wide = 0;
    for (int32_t row = 0; row < MessageTableKeys::RowCount; ++row) {
        const MessageTableRow& entry = MessageTable[row];
        // Row 0 has no row before it. Equal groups may follow each other, but a group may not come
        // back once a later one has begun.
        if (row > 0) {
            EXPECT_GE(entry.Group, MessageTable[row - 1].Group) << "row " << row;
        }
        ++counts[entry.Group];
        wide += entry.WideLookup;
        // Each key finds its own row: no two rows share a key.
        EXPECT_EQ(MessageKey::FromText(entry.Key).Row(), row);
        // The wide lookup hands out the key's own characters as a bare pointer, so a terminator
        // must stand right behind the view.
        EXPECT_EQ(entry.Key.data()[entry.Key.size()], u'\0');
        // The narrow texts are the wide ones in UTF-8, byte for byte.
        EXPECT_EQ(std::string(entry.KeyUtf8), Utf8(entry.Key)) << "row " << row;
        EXPECT_EQ(std::string(entry.EnglishUtf8), Utf8(entry.English)) << "row " << row;
    }
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(MessageTableKeys::RowCount, 376);
    EXPECT_EQ(wide, 10);
    EXPECT_TRUE(MessageTable[MessageKey(u"エラー").Row()].WideLookup);
}

struct Translation {
    MessageKey Key;
    std::u16string Japanese;
    std::u16string English;
};

TEST_F(MessageLookup, BothLookupsGiveTheLanguagesText) {
    const Translation cases[] = {
        {u"Main 初期化開始\n", u"Main 初期化開始\n", u"Main initialization started\n"},
        {u"Meiryo", u"Meiryo", u"MS Gothic"},
        {u"□ ", u"□ ", u"|"},
        {u"■ ", u"■ ", u"/"},
        {u"←", u"←", u"←"},
        {u"エラー", u"エラー", u"Error"},
        {u"Delay Reset", u"Delay Reset", u"Reset Delay"},
        {u"■■■■  %d / %d ■■■■", u"■■■■  %d / %d ■■■■", u"****  %d / %d ****"},
        {u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更",
         u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更",
         u"<TITLE><TITLE_PLUS>   <SOFT>   F4:Change Display / F8:Change Info"},
        {u"コモンイベントファイル \"%s\"が破損しています。", u"コモンイベントファイル \"%s\"が破損しています。",
         u"Common event file \"%s\" is damaged."},
        {u"エラー：\\v[の「]」が見つかりません", u"エラー：\\v[の「]」が見つかりません", u"Error: \"]\" of \\v[ not found"},
        {u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。",
         u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。",
         u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"},
        {u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d",
         u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d",
         u"[Error] Picture %d has 10000 or more divisions! > across %d down %d"},
    };
    for (const Translation& c : cases) {
        // The keys were built before this call, so the language is read at the lookup and is not
        // part of the key.
        Use(INTERFACE_LANGUAGE_JAPANESE);
        EXPECT_EQ(std::u16string(LookupMessageTextWide(c.Key)), c.Japanese);
        EXPECT_EQ(std::string(LookupMessageText(c.Key)), Utf8(c.Japanese));
        Use(INTERFACE_LANGUAGE_ENGLISH);
        EXPECT_EQ(std::u16string(LookupMessageTextWide(c.Key)), c.English);
        EXPECT_EQ(std::string(LookupMessageText(c.Key)), Utf8(c.English));
    }
}

TEST_F(MessageLookup, GameIniTemplateDiffersOnlyInTheSoundComment) {
    const MessageKey key =
        u"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ "
        u"3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%"
        u"d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n";
    Use(INTERFACE_LANGUAGE_ENGLISH);
    std::string english = LookupMessageText(key);
    const std::string comment = "# 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\n";
    const size_t at = english.find(comment);
    // Stops here when the comment is missing, because replace at npos would throw.
    ASSERT_NE(at, std::string::npos);
    english.replace(at, comment.size(), Utf8(u"# 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\n"));
    Use(INTERFACE_LANGUAGE_JAPANESE);
    EXPECT_EQ(english, LookupMessageText(key));
}

TEST_F(MessageLookup, TextsThatAreNoKeyGiveTheErrorString) {
    const std::u16string_view near_misses[] = {
        u"",
        u"Meiryo ",                         // extra trailing space
        u"meiryo",                          // no case folding
        u"ゲーム基本情報ファイル読み込み完了",  // line break missing
        u"エラー：マップデータ %s が破損しているか、\nマップファイル形式ではありません。",  // \n for \r\n
        u"ファイル %s が改竄されたか、破損している可能性があります。\r\nファイル名を変更しました。",  // \r\n for \n
        u"DB操作:タイプ番号がマイナスです!",  // half-width for full-width
    };
    for (int32_t language : {INTERFACE_LANGUAGE_JAPANESE, INTERFACE_LANGUAGE_ENGLISH}) {
        Use(language);
        for (std::u16string_view text : near_misses) {
            EXPECT_STREQ(LookupMessageText(MessageKey::FromText(text)), "<ERROR STRING>");
            EXPECT_EQ(std::u16string(LookupMessageTextWide(MessageKey::FromText(text))), u"<ERROR STRING>");
        }
    }
}

// The key is valid here; the language alone leads to the error string. Nothing of the bad value
// stays behind, so setting a known language is enough to get texts again.
TEST_F(MessageLookup, LanguagesOtherThanJapaneseOrEnglishGiveTheErrorStringUntilSetBack) {
    for (int32_t language : {2, -1}) {
        Use(language);
        EXPECT_STREQ(LookupMessageText(u"エラー"), "<ERROR STRING>");
        EXPECT_EQ(std::u16string(LookupMessageTextWide(u"エラー")), u"<ERROR STRING>");
    }
    Use(INTERFACE_LANGUAGE_JAPANESE);
    EXPECT_STREQ(LookupMessageText(u"読み込み失敗"), Utf8(u"読み込み失敗").c_str());
    Use(INTERFACE_LANGUAGE_ENGLISH);
    EXPECT_STREQ(LookupMessageText(u"読み込み失敗"), "Read failed");
}

// The two pointers are read again after a language change and a lookup of every row. A lookup that
// converted into a shared buffer would have overwritten them by then.
TEST_F(MessageLookup, ResultsStayValidAcrossLookupsAndLanguageChanges) {
    Use(INTERFACE_LANGUAGE_JAPANESE);
    const char* narrow = LookupMessageText(u"書き込みエラー");
    const char16_t* wide = LookupMessageTextWide(u"書き込みエラー");
    Use(INTERFACE_LANGUAGE_ENGLISH);
    for (int32_t row = 0; row < MessageTableKeys::RowCount; ++row) {
        LookupMessageText(MessageKey::FromText(MessageTable[row].Key));
        LookupMessageTextWide(MessageKey::FromText(MessageTable[row].Key));
    }
    EXPECT_EQ(std::string(narrow), Utf8(u"書き込みエラー"));
    EXPECT_EQ(std::u16string(wide), u"書き込みエラー");
    EXPECT_STREQ(LookupMessageText(u"書き込みエラー"), "Write error");
}

// Two threads look up every row while a third switches the language: every
// result is one of the row's two texts, never another row's or a torn one.
TEST_F(MessageLookup, ConcurrentLookupsGiveWholeTexts) {
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    // Counts results that are neither of the row's two texts. Both are accepted, since the
    // switcher may act at any moment. The wide key is compared by address, so the lookup must
    // return the table's own characters and not a copy.
    auto lookUp = [&](bool useWide) {
        for (int round = 0; round < 200; ++round) {
            for (int32_t row = 0; row < MessageTableKeys::RowCount; ++row) {
                const MessageTableRow& entry = MessageTable[row];
                const MessageKey key = MessageKey::FromText(entry.Key);
                if (useWide) {
                    const char16_t* text = LookupMessageTextWide(key);
                    if (text != entry.Key.data() && text != entry.English) ++wrong;
                } else {
                    const char* text = LookupMessageText(key);
                    if (text != entry.KeyUtf8 && text != entry.EnglishUtf8) ++wrong;
                }
            }
        }
    };
    std::thread switcher([&] {
        // Flips between 0 and 1, which must be the two languages' values: any other would give the
        // error string, and the readers would count it as wrong.
        for (int32_t language = 0; !stop; language ^= 1) InterfaceLanguage = language;
    });
    std::thread narrowReader(lookUp, false);
    std::thread wideReader(lookUp, true);
    narrowReader.join();
    wideReader.join();
    // The switcher runs until stop is set, so the readers are joined first and stop comes before
    // the switcher's join; the other way round the test would wait forever.
    stop = true;
    switcher.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
