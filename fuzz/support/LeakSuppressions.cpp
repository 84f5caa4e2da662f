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
// refused file, found at the end of a long run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libopusfile.so\n"
           "leak:libvorbisfile.so\n";
}
