// The message windows' record as the game fills it: the frame's input
// record, and the runners waiting on a window, found through their
// references so that a runner that ended (a parallel map event when its map
// changed) is never written. The download's record: the game's play time,
// folder, proxy settings, test play, location text, code page and string
// variables; its clock and client are the library's.
#include "TvPlatform.h"
#include "TvThread.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableStore.h"
#include "message/download/Download.h"
#include "message/WindowHooks.h"
#include "picture/SystemState.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "startup/GameClock.h"
#include "startup/GameIni.h"
#include "startup/GameLinks.h"
#include "common/GameText.h"
#include "startup/InputRecord.h"

namespace {

int32_t GamePlayTime() { return SystemState.PlayTime; }
std::string IniProxy() { return Proxy; }
std::string IniProxyPort() { return ProxyPort; }
// Called on the download's worker thread: the form without a result ring.
std::string GameCodePageToUtf8(const std::string& text) { return CodePageToUtf8Text(text, GameLocale()); }
void WriteGameVariable(int32_t id, const std::string& text) { WriteVariableString(id, text); }

}  // namespace

void InstallMessageLinks() {
    WindowHooks = {
        .Input = WindowInputOfRecord,
        .ReleaseRunner = ReleaseRunnerWaitingOnWindow,
    };
    DownloadHooks = {
        .Client = Tovix::HttpPlatform_GetClient,
        .NowMs = LibraryClock.Milliseconds,
        .Wait = LibraryClock.Wait,
        .Sleep = Tovix::Thread_Sleep,
        .PlayTimeSeconds = GamePlayTime,
        .GameFolder = CurrentProgramFolder,
        .Proxy = IniProxy,
        .ProxyPort = IniProxyPort,
        .IsTestPlay = InTestPlay,
        .EventLocation = FormatEventLocation,
        .ToUtf8 = GameCodePageToUtf8,
        .WriteResult = WriteGameVariable,
    };
}
