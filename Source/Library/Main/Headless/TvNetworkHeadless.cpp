// The headless platform's socket calls: there is no window to register a
// socket with, so the layer cannot run here and every call fails. Tests drive
// the layer with fake calls of their own.
#include "TvNetwork.h"
#include "TvPlatform.h"
#include "TvTimer.h"

namespace Tovix {
namespace {

int NoReceive(NETWORK_SOCKET, void*, int, int) { return -1; }
int NoSend(NETWORK_SOCKET, const void*, int) { return -1; }
NETWORK_SOCKET NoAccept(NETWORK_SOCKET, int, NETWORK_PEER*) { return NETWORK_INVALID_SOCKET; }
int NoSelect(void*, NETWORK_SOCKET, int) { return -1; }
int NoError() { return 0; }
void NoClose(NETWORK_SOCKET) {}
void NoCleanup() {}
void NoWindow(void*) {}

const NETWORK_CALLS HeadlessNetworkCalls = {NoReceive, NoSend, NoAccept, NoSelect, NoError,
                                            NoClose,   NoCleanup, NoWindow, NoWindow, Timer_GetMilliseconds};

}  // namespace

const NETWORK_CALLS* NetworkPlatform_GetCalls() { return &HeadlessNetworkCalls; }

}  // namespace Tovix
