# Project-wide compile settings and the helpers every folder uses.

add_library(dravel_options INTERFACE)
target_compile_options(dravel_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)
target_include_directories(dravel_options INTERFACE ${PROJECT_SOURCE_DIR})
if(DRAVEL_SANITIZE)
    target_compile_options(dravel_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(dravel_options INTERFACE -fsanitize=address,undefined)
    # The optimised sanitizer build (the tests') compiles at -Og with line
    # tables only: much quicker to build than -O1 (a third less compiler time
    # for a batch of library sources, half for GoogleTest's macros and the
    # tests' lambdas), and the sanitizers' stack traces still name every
    # function, file and line. Benchmarks are never timed in this build.
    target_compile_options(dravel_options INTERFACE
        $<$<CONFIG:RelWithDebInfo,Release>:-Og>
        $<$<CONFIG:RelWithDebInfo,Release>:-g1>)
endif()

# LLVM's linker (scripts/install-deps installs it) links the sanitizer build's
# test programs, of a few hundred megabytes each, in well under half the time
# of the system's default one.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld DRAVEL_HAVE_LLD)
if(DRAVEL_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
# Their debug information is most of that size: compressed, the ninety test
# and bench programs of a build folder take a third of the disk.
check_linker_flag(CXX -Wl,--compress-debug-sections=zlib DRAVEL_HAVE_COMPRESSED_DEBUG)
if(DRAVEL_HAVE_COMPRESSED_DEBUG)
    add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

# Build time: a unity build compiles a target's sources in batches, so that
# the headers they share are parsed once per batch rather than once per file.
# (Precompiled headers saved nothing measurable on top of it: with the
# sanitizers on, the compiler spends its time generating code, not parsing.)
# That code is largely the inline functions and templates every file of a
# target instantiates alike (GoogleTest's above all), generated once per
# batch: batches of 16 took a third less compiler time than batches of 8.
option(DRAVEL_UNITY_BUILD "Compile each library and test program in batches of its sources" OFF)
set(DRAVEL_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch of a unity build")

# Unity batches for TARGET, a library or test program.
function(dravel_unity_build target)
    if(NOT DRAVEL_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${DRAVEL_UNITY_BATCH_SIZE})
    # A batch includes its .cpp files, so GCC would take the classes they
    # define for classes of a header and warn about their members of types
    # from an anonymous namespace.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Adds every folder below ROOT that has a CMakeLists.txt and no ancestor below
# ROOT with one (a folder with its own CMakeLists.txt adds its children itself),
# in a stable order.
function(dravel_add_subdirectories root)
    file(GLOB_RECURSE lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
        CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(file IN LISTS lists)
        get_filename_component(dir ${file} DIRECTORY)
        get_filename_component(parent ${dir} DIRECTORY)
        set(covered FALSE)
        while(NOT parent STREQUAL root AND NOT parent STREQUAL "")
            if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/CMakeLists.txt)
                set(covered TRUE)
            endif()
            get_filename_component(parent ${parent} DIRECTORY)
        endwhile()
        if(NOT covered)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# dravel_library(name SOURCES ... DEPS ... PRIVATE_DEPS ...): a static library
# of one folder (an interface library while it has headers only). DEPS are the
# libraries its headers include, PRIVATE_DEPS those only its .cpp files include
# (scripts/check-layering checks both). A test folder's support library lists
# its headers too; the folder's test program leaves its sources out.
function(dravel_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    set(compiled ${ARG_SOURCES})
    list(FILTER compiled INCLUDE REGEX "\\.(cpp|cc)$")
    if(NOT compiled)
        add_library(${name} INTERFACE ${ARG_SOURCES})
        target_link_libraries(${name} INTERFACE dravel_options ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC dravel_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    dravel_unity_build(${name})
    foreach(source IN LISTS compiled)
        get_filename_component(source ${source} ABSOLUTE)
        set_property(DIRECTORY APPEND PROPERTY DRAVEL_LIBRARY_SOURCES ${source})
    endforeach()
endfunction()

# dravel_test(name [ALONE] SOURCES ... DEPS ...): a GoogleTest program,
# discovered by CTest. ALONE: each test runs with no other test beside it
# (whole programs on a desktop of their own, whose waits on real input and
# rendering a fully loaded machine would starve).
function(dravel_test name)
    cmake_parse_arguments(ARG "ALONE" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # Every test program tells the leak checker which libraries' process-wide
    # caches are not leaks (tests/support/leaks).
    target_link_libraries(${name} PRIVATE dravel_options ${ARG_DEPS} dravel_test_leak_suppressions
        GTest::gmock GTest::gtest_main)
    dravel_unity_build(${name})
    # Test programs start once per test. As position-independent executables
    # each start spent most of a second (in the sanitizer build) applying the
    # millions of relative relocations of the sanitizers' metadata; a fixed
    # address leaves the dynamic loader next to nothing to do.
    target_link_options(${name} PRIVATE -no-pie)
    set(serial FALSE)
    if(ARG_ALONE)
        set(serial TRUE)
    endif()
    dravel_add_test_suites(${name} ${serial})
endfunction()

# One CTest test per GoogleTest suite of the program TARGET, listed when it
# links: a suite's tests share one process. Starting a test program of the
# sanitizer build costs a few tenths of a second (registering its globals,
# and the leak checker's scan at exit), which over one process per test was
# most of the time the whole run spent. `ctest -R TypeName` still runs a
# type's tests; the program itself takes --gtest_filter for one of them.
function(dravel_add_test_suites target serial)
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
        BYPRODUCTS "${ctest_file}"
        COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "CTEST_FILE=${ctest_file}"
            -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "SOURCE_DIR=${PROJECT_SOURCE_DIR}"
            -D "SERIAL=${serial}" -D TIMEOUT=60 -P "${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake"
        VERBATIM)
    # A program that is not built yet shows as a test that fails, as with
    # GoogleTest's own discovery.
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
    file(WRITE "${include_file}"
        "if(EXISTS [==[${ctest_file}]==])\n"
        "    include([==[${ctest_file}]==])\n"
        "else()\n"
        "    add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# dravel_bench(name SOURCES ... DEPS ...): a Google Benchmark program.
function(dravel_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE dravel_options ${ARG_DEPS} benchmark::benchmark_main)
endfunction()

# dravel_folder_library(name DEPS ... PRIVATE_DEPS ...): a library of every
# .cpp in this folder (an interface library while the folder has headers only).
function(dravel_folder_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    dravel_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
endfunction()

# dravel_folder_test(name DEPS ...): one test program of every .cpp in this
# folder but those of the folder's support library (declared before it).
function(dravel_folder_test name)
    cmake_parse_arguments(ARG "ALONE" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    get_property(claimed DIRECTORY PROPERTY DRAVEL_LIBRARY_SOURCES)
    if(claimed AND sources)
        list(REMOVE_ITEM sources ${claimed})
    endif()
    if(NOT sources)
        return()
    endif()
    if(ARG_ALONE)
        dravel_test(${name} ALONE SOURCES ${sources} DEPS ${ARG_DEPS})
    else()
        dravel_test(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
    endif()
endfunction()
