/* A stand-in for the Live2D core library, for the Windows tests only: it
 * exports the entry names the player looks up, and nothing more. The player
 * only checks that every entry is there (it never calls one), so each body is
 * empty and every entry takes no arguments; the tests build it twice, once
 * whole and once lacking csmGetMocVersion, to see both answers of the check.
 * cdecl exports keep their names undecorated on both Windows targets. */

#define STAND_IN_ENTRY(name) __declspec(dllexport) void __cdecl name(void) {}

STAND_IN_ENTRY(csmGetVersion)
STAND_IN_ENTRY(csmGetLatestMocVersion)
#ifndef STAND_IN_LACKS_MOC_VERSION
STAND_IN_ENTRY(csmGetMocVersion)
#endif
STAND_IN_ENTRY(csmGetLogFunction)
STAND_IN_ENTRY(csmSetLogFunction)
STAND_IN_ENTRY(csmReviveMocInPlace)
STAND_IN_ENTRY(csmGetSizeofModel)
STAND_IN_ENTRY(csmInitializeModelInPlace)
STAND_IN_ENTRY(csmUpdateModel)
STAND_IN_ENTRY(csmReadCanvasInfo)
STAND_IN_ENTRY(csmGetParameterCount)
STAND_IN_ENTRY(csmGetParameterIds)
STAND_IN_ENTRY(csmGetParameterMinimumValues)
STAND_IN_ENTRY(csmGetParameterMaximumValues)
STAND_IN_ENTRY(csmGetParameterDefaultValues)
STAND_IN_ENTRY(csmGetParameterValues)
STAND_IN_ENTRY(csmGetPartCount)
STAND_IN_ENTRY(csmGetPartIds)
STAND_IN_ENTRY(csmGetPartOpacities)
STAND_IN_ENTRY(csmGetPartParentPartIndices)
STAND_IN_ENTRY(csmGetDrawableCount)
STAND_IN_ENTRY(csmGetDrawableIds)
STAND_IN_ENTRY(csmGetDrawableConstantFlags)
STAND_IN_ENTRY(csmGetDrawableDynamicFlags)
STAND_IN_ENTRY(csmGetDrawableTextureIndices)
STAND_IN_ENTRY(csmGetDrawableDrawOrders)
STAND_IN_ENTRY(csmGetDrawableRenderOrders)
STAND_IN_ENTRY(csmGetDrawableOpacities)
STAND_IN_ENTRY(csmGetDrawableMaskCounts)
STAND_IN_ENTRY(csmGetDrawableMasks)
STAND_IN_ENTRY(csmGetDrawableVertexCounts)
STAND_IN_ENTRY(csmGetDrawableVertexPositions)
STAND_IN_ENTRY(csmGetDrawableVertexUvs)
STAND_IN_ENTRY(csmGetDrawableIndexCounts)
STAND_IN_ENTRY(csmGetDrawableIndices)
STAND_IN_ENTRY(csmResetDrawableDynamicFlags)
