/*
 * Passes the tests' quit request on to the headless platform.
 */
#include "Headless/TvHeadless.h"
#include "Support/TestPlatform.h"

void TestPlatform_PostQuit() { Tovix::Headless_PostQuit(); }
