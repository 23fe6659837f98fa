// The source of host_test_pch (CMakeLists.txt): the target only compiles the precompiled
// header of the host test programs, and a target needs a source.
