# Files of one target share most of their headers and template instances; compiled eight at a
# time as one translation unit (the tests sixteen: tests/CMakeLists.txt), a target reads and
# instantiates them once per batch instead of once per file. File-local names (anonymous namespaces, statics) must therefore differ between
# the files of one target. With the option OFF every file compiles on its own, which is how a
# missing #include or a clash still shows.
option(CORVANE_UNITY_BUILD "Compile the product, the simulator and the tests a batch of files per compiler run" ON)
if(CORVANE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # GCC's -Wsubobject-linkage flags a type with linkage holding one from an anonymous namespace
  # when it is defined outside the main file, which a batch makes of every source it includes (a
  # coroutine's frame holding a file-local type, say). In a batch it guards against nothing.
  target_compile_options(corvane_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()
