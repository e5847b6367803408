// The precompiled header of the tests is compiled from this target; the file
// itself only gives the library something to build.
