// Leak reports the fuzz targets must not stop on.
//
// libopusfile (0.12) loses the comment block of a link it has half read
// when it then refuses the stream (for instance a granule position going
// backwards): op_open_callbacks returns null and there is nothing left for
// the caller to free. The loss is a few hundred bytes per refused file,
// inside the library, so the targets keep running past it; every other leak
// still stops them.
//
// libvorbisfile (1.3.7) likewise drops the list of stream serial numbers it
// gathered when the header fetch of an open fails: one small block per
// refused file, found at the end of a long run. On some damaged files the
// failed open also leaves stream information uncleared (about 40 KB on the
// file a short run found), allocated inside libvorbis on libvorbisfile's
// behalf: with full stacks every one leads back to libvorbisfile's open, but
// the fast unwinder the targets run with cannot walk out of Debian's
// libvorbis (built without frame pointers), so those allocations show
// libvorbis alone and are matched by that library's name. The player's only
// direct libvorbis calls are a decoder built and cleared in one function,
// which the native suite's leak checks still cover.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libopusfile.so\n"
           "leak:libvorbisfile.so\n"
           "leak:libvorbis.so\n";
}
