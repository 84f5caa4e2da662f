// Sound files: names, loads by file name into the name cache or the MIDI
// list, loop tags, and the MIDI list of the database's BGM entries.
#include "game/message/sound/SoundTestWorld.h"

#include <climits>

#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"

namespace {

// Fixture whose helpers read a load's outcome out of the manager's maps: the handle filed under a
// path, and the loop points filed under a handle. Paths handed to LoadSoundFile lack the "Data/"
// prefix, but the cache keys carry it.
class SoundFileLoads : public SoundWorld {
protected:
    // Cache 0 serves BGM and BGS, cache 1 the effects. A result of 0 stands both for a name that
    // was not cached and for one cached without a sound.
    int32_t Cached(int32_t cache, const std::string& path) {
        const auto found = SoundNameCache[cache].find(path);
        return found != SoundNameCache[cache].end() ? found->second : 0;
    }
    // The loop points the tags of an image give, as (start, end); -1 for
    // none.
    std::pair<int64_t, int64_t> TagsOf(const std::string& image, size_t bytes = std::string::npos) {
        // Each call reuses handle 77 on the same manager, so a tag missing from this image must
        // also wipe the value an earlier call left. The min turns the default npos into the
        // image's own size.
        ReadLoopTags(manager_, 77, reinterpret_cast<const uint8_t*>(image.data()), std::min(bytes, image.size()));
        const auto start = manager_.LoopStartSamples.find(77);
        const auto end = manager_.LoopEndSamples.find(77);
        return {start != manager_.LoopStartSamples.end() ? start->second : -1,
                end != manager_.LoopEndSamples.end() ? end->second : -1};
    }
};

TEST(SoundFileNames, MidiNamesEndInAnExactExtensionAndOneByteMore) {
    // The extension needs at least one byte before it, so ".mid" fails while "x.mid" passes. One
    // byte after it is tolerated, which is how "a.midi" counts, but two, as in "a.mid12", are not.
    const struct {
        const char* Path;
        bool Midi;
    } cases[] = {{"Data/a.mid", true},   {"Data/a.MID", true},   {"Data/a.mid2", true}, {"Data/a.Mid", false},
                 {"Data/a.mid12", false}, {".mid", false},       {"x.mid", true},       {"a.midi", true},
                 {"", false},            {"a.mp3", false}};
    for (const auto& c : cases) EXPECT_EQ(IsMidiSoundName(c.Path), c.Midi) << c.Path;
    // The image extension counts in the middle of a name too, here before ".ogg". As with MIDI,
    // only all-lower or all-upper case matches.
    EXPECT_TRUE(IsImageSoundName("Data/SE/x.png.ogg"));
    EXPECT_TRUE(IsImageSoundName("Data/a.JPG"));
    EXPECT_FALSE(IsImageSoundName("Data/a.Png"));
}

TEST_F(SoundFileLoads, LoopTagsAreReadFromTheFirstThousandBytes) {
    // The end is start plus length: 500 + 300 = 800.
    EXPECT_EQ(TagsOf("xxLOOPSTART=500 LOOPLENGTH=300"), std::make_pair(int64_t(500), int64_t(800)));
    // Without a start tag the length counts from 0, so the end is 300 while the start stays unset.
    EXPECT_EQ(TagsOf("LOOPLENGTH=300"), std::make_pair(int64_t(-1), int64_t(300)));
    EXPECT_EQ(TagsOf("LOOPSTART="), std::make_pair(int64_t(-1), int64_t(-1)));
    // The last of several equal tags decides, and a negative number leaves no loop point, not even
    // the earlier 1 or 2.
    EXPECT_EQ(TagsOf("LOOPSTART=1 LOOPSTART=2 LOOPSTART=-3"), std::make_pair(int64_t(-1), int64_t(-1)));
    EXPECT_EQ(TagsOf("LOOPSTART=7 LOOPSTART=9x"), std::make_pair(int64_t(9), int64_t(-1)));
    // Within the image only, and only where the tag starts in the first 1000
    // bytes (its digits may run past them).
    EXPECT_EQ(TagsOf(std::string(186, ' ') + "LOOPSTART=123456", 200), std::make_pair(int64_t(1234), int64_t(-1)));
    // Offset 999 is the last at which a tag may start; one more space puts it out of reach.
    EXPECT_EQ(TagsOf(std::string(999, ' ') + "LOOPSTART=42"), std::make_pair(int64_t(42), int64_t(-1)));
    EXPECT_EQ(TagsOf(std::string(1000, ' ') + "LOOPSTART=42"), std::make_pair(int64_t(-1), int64_t(-1)));
    // Numbers too large for a sample count stay at the largest, and so does
    // their end.
    EXPECT_EQ(TagsOf("LOOPSTART=99999999999999999999999 LOOPLENGTH=5"),
              std::make_pair(int64_t(INT32_MAX), int64_t(INT32_MAX)));
    // The sum, 4000000000, does not fit an int32_t, so it has to be formed in a wider type before
    // it is capped at 2147483647.
    EXPECT_EQ(TagsOf("LOOPSTART=2000000000 LOOPLENGTH=2000000000"),
              std::make_pair(int64_t(2000000000), int64_t(INT32_MAX)));
}

TEST_F(SoundFileLoads, ABgmFileIsReadOnceWithItsLoopTagsAndNotAsBgsOrEffect) {
    Write("BGM/t.wav", Wave(44100, "LOOPSTART=500 LOOPLENGTH=300"));
    LoadSoundFile(manager_, 0, POOL, "BGM/t.wav");
    const int32_t handle = Cached(0, "Data/BGM/t.wav");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(manager_.LoopStartSamples[handle], 500);
    EXPECT_EQ(manager_.LoopEndSamples[handle], 800);
    EXPECT_EQ(manager_.BaseFrequency[handle], 44100);
    EXPECT_EQ(manager_.BgmKind[POOL], 0);
    // List items count from 1, so entry POOL, which is 4, owns item 5. A sampled BGM clears that
    // item in case a MIDI was there.
    EXPECT_EQ(TakeMidiCalls(), std::vector<std::string>{"DeleteListItem 5"});
    // Cached: a second load for another entry reads nothing.
    std::filesystem::remove(folder_ / "Data/BGM/t.wav");
    // With the file gone, an attempt to read it would open an error window, so the empty Windows
    // below shows that the cache answered.
    LoadSoundFile(manager_, 0, POOL + 1, "BGM/t.wav");
    EXPECT_EQ(Cached(0, "Data/BGM/t.wav"), handle);
    EXPECT_TRUE(Windows.empty());
    Write("SE/t.wav", Wave(441, "LOOPSTART=500 LOOPLENGTH=300"));
    // Category 2 fills cache 1 and category 1 fills cache 0, so the loop below checks one load of
    // each kind. Both find the tags in the file and must drop them.
    LoadSoundFile(manager_, 2, POOL, "SE/t.wav");
    LoadSoundFile(manager_, 1, POOL, "SE/t.wav");
    for (const int32_t cache : {0, 1}) {
        const int32_t loaded = Cached(cache, "Data/SE/t.wav");
        ASSERT_NE(loaded, 0);
        EXPECT_EQ(manager_.LoopStartSamples.count(loaded), 0u);
        EXPECT_EQ(manager_.LoopEndSamples.count(loaded), 0u);
    }
}

TEST_F(SoundFileLoads, AMidiBgmGoesToTheMidiListEveryTime) {
    Write("BGM/a.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6});
    LoadSoundFile(manager_, 0, POOL, "BGM/a.mid");
    LoadSoundFile(manager_, 0, POOL, "BGM/a.mid");
    EXPECT_EQ(manager_.BgmKind[POOL], 1);
    // A MIDI file never gets a sound handle, so the name cache cannot spare the second read; the
    // same call is made again instead.
    EXPECT_EQ(Cached(0, "Data/BGM/a.mid"), 0);
    const std::vector<std::string> calls = TakeMidiCalls();
    ASSERT_EQ(calls.size(), 2u);
    // 8 is the file's size in bytes and 5 the list item of entry POOL. Only the start of the call
    // is compared, as its remainder is not fixed here.
    EXPECT_EQ(calls[0].rfind("AddListFromMemory 8 1 5 ", 0), 0u);
    EXPECT_EQ(calls[0], calls[1]);
    // Without the library nothing is handed on.
    ClearMidiEntries();
    LoadSoundFile(manager_, 0, POOL, "BGM/a.mid");
    EXPECT_TRUE(TakeMidiCalls().empty());
}

TEST_F(SoundFileLoads, ImageNamesWarnAndMissingFilesAreReported) {
    Write("SE/x.png.ogg", Wave(441));
    LoadSoundFile(manager_, 2, POOL, "SE/x.png.ogg");
    // The image warning does not stop the load: the sound is cached all the same.
    EXPECT_NE(Cached(1, "Data/SE/x.png.ogg"), 0);
    const std::string longName(3000, 'n');
    LoadSoundFile(manager_, 2, POOL, longName);
    ASSERT_EQ(Windows.size(), 2u);
    EXPECT_EQ(Windows[0], (std::vector<std::string>{
                              LookupMessageText(u"音声ファイル読み込みエラー　強制終了の可能性があります"),
                              FillMessage(LookupMessageText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"),
                                          {"Data/SE/x.png.ogg"}),
                              "@here"}));
    EXPECT_EQ(Windows[1][0], LookupMessageText(u"音声ファイル読み込みエラー"));
    EXPECT_EQ(Windows[1][2], "");
    // A very long name is cut in the message.
    EXPECT_LT(Windows[1][1].size(), 300u);
    EXPECT_EQ(SoundNameCache[1].count("Data/" + longName), 0u);
}

TEST_F(SoundFileLoads, TheMidiListHoldsTheBgmEntriesBelowThePool) {
    Write("BGM/a.mid", {'M', 'T', 'h', 'd'});
    SetEntry(0, 1, "BGM/a.mid");
    SetEntry(0, 2, "BGM/b.ogg");
    SetEntry(0, 3, "BGM/gone.MID");
    SetEntry(0, POOL, "BGM/a.mid");
    PreloadMidiEntry(manager_);
    EXPECT_TRUE(manager_.MidiListReady);
    // Kind 0 is a sampled or unset entry, 1 a MIDI file that was found and -1 one that is missing.
    // Entry POOL names the same a.mid as entry 1 but stays 0, because the walk stops below the
    // pool.
    EXPECT_EQ(std::vector<int32_t>(manager_.BgmKind.begin(), manager_.BgmKind.begin() + POOL + 1),
              (std::vector<int32_t>{0, 1, 0, -1, 0}));
    const std::vector<std::string> calls = TakeMidiCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Four bytes for item 2, which is entry 1.
    EXPECT_EQ(calls[0].rfind("AddListFromMemory 4 1 2 ", 0), 0u);
    // BGM/b.ogg does not exist either, yet only the MIDI name is reported: other files are not
    // looked for here.
    ASSERT_EQ(Windows.size(), 1u);
    EXPECT_EQ(Windows[0][1],
              FillMessage(LookupMessageText(u"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"), {"1", "3", "BGM/gone.MID"}));
    // Without the library the files are only looked for.
    MidiAvailable = 0;
    // Emptied so that the size and the kinds checked next can only come from the second run.
    manager_.BgmKind.clear();
    PreloadMidiEntry(manager_);
    EXPECT_EQ(manager_.BgmKind.size(), size_t(ENTRIES + 20));
    EXPECT_EQ(manager_.BgmKind[1], 1);
    EXPECT_TRUE(TakeMidiCalls().empty());
}

}  // namespace
